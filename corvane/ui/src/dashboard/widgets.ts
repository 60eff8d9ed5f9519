// One cell of a widget grid.
export interface WidgetEntry {
  key: string;
  statId: string;
  fieldKey: string;
  widgetId: string | null;
}
