import { Columns3Icon, LineChartIcon, PaletteIcon, TagIcon, UserIcon, UsersIcon } from "lucide-react";
import { Button } from "../components/ui/button";
import { useViewerKey } from "../components/viewerKey";
import type { MetricsPayload } from "../lib/types";
import { useSettingsStore } from "../stores/settings";
import {
  DropdownMenu, DropdownMenuCheckboxItem, DropdownMenuContent, DropdownMenuGroup, DropdownMenuLabel, DropdownMenuRadioGroup,
  DropdownMenuRadioItem, DropdownMenuSeparator, DropdownMenuTrigger,
} from "./menu";
import { viewerInReplay } from "./viewer";

// The appearance menu of both tabs of the detail page: grid columns and the
// chart features.
export function AppearanceMenu({ metrics, scope }: { metrics: MetricsPayload | null; scope: "team" | "player" }) {
  const viewerKey = useViewerKey();
  const columns = useSettingsStore((state) => state.widgetColumns);
  const solo = useSettingsStore((state) => state.soloActivePlayer);
  const names = useSettingsStore((state) => state.showPlayerNames);
  const median = useSettingsStore((state) => state.showMedian);
  const settings = useSettingsStore.getState;
  const viewerIn = viewerInReplay(metrics, viewerKey);
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" size="sm" aria-label="Appearance">
          <PaletteIcon />
          Appearance
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        <DropdownMenuLabel>Grid</DropdownMenuLabel>
        <DropdownMenuRadioGroup
          value={String(columns)}
          onValueChange={(value) => {
            if (value === "4" || value === "6") settings().setWidgetColumns(value === "4" ? 4 : 6);
          }}
        >
          <DropdownMenuRadioItem value="4">
            <Columns3Icon />4 columns
          </DropdownMenuRadioItem>
          <DropdownMenuRadioItem value="6">
            <Columns3Icon />6 columns
          </DropdownMenuRadioItem>
        </DropdownMenuRadioGroup>
        <DropdownMenuSeparator />
        <DropdownMenuGroup>
          <DropdownMenuLabel>Features</DropdownMenuLabel>
          <DropdownMenuCheckboxItem checked={solo} disabled={!viewerIn} onCheckedChange={(checked) => settings().setSoloActivePlayer(checked === true)}>
            {scope === "team" ? <UsersIcon /> : <UserIcon />}
            Just my stats
          </DropdownMenuCheckboxItem>
          <DropdownMenuCheckboxItem checked={names} onCheckedChange={(checked) => settings().setShowPlayerNames(checked === true)}>
            <TagIcon />
            Player names
          </DropdownMenuCheckboxItem>
          <DropdownMenuCheckboxItem checked={median} onCheckedChange={(checked) => settings().setShowMedian(checked === true)}>
            <LineChartIcon />
            Baseline
          </DropdownMenuCheckboxItem>
        </DropdownMenuGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
