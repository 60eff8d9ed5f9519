import { useEffect, useRef } from "react";
import { isInsideShell } from "../lib/bridge";
import { offerUpdate } from "./updates";

// Checks for a newer version once per page load, inside the shell only.
// Renders nothing.
export function UpdateNotifier() {
  const checked = useRef(false);
  useEffect(() => {
    if (checked.current || !isInsideShell()) return;
    checked.current = true;
    void offerUpdate();
  }, []);
  return null;
}
