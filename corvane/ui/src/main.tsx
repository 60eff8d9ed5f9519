import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import App from "./App";
import { startCrashReporting } from "./lib/crash";
import { followSystemTheme } from "./lib/theme";
import "./rating/install";
import { ratingSeams } from "./stores/seams";
import { useReplayStore } from "./stores/replays";
import { useSettingsStore } from "./stores/settings";

// Start-up, in this order: the crash-reporting query (from here on the
// page's errors are kept for the crash client), the theme listener, the loads
// of the replay list, the settings and the rating index (which run side by
// side), the crash client once the native side and the settings both allow
// it, then the first render.
const crashReporting = startCrashReporting();
followSystemTheme();
void useReplayStore.getState().refresh();
const settingsLoaded = useSettingsStore.getState().init();
ratingSeams().initRatingIndex();
void crashReporting.startClientWhen(settingsLoaded.then(() => useSettingsStore.getState().crashReporting));

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
