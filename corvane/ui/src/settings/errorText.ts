// A failure's text as the user sees it: the native error text as it came,
// or an Error's message.
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
