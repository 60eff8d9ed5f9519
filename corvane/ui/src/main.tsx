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

// Start-up, in this order: the crash-reporting query, the theme listener,
// the loads of the replay list, the settings and the rating index (which
// run side by side), then the first render.
startCrashReporting();
followSystemTheme();
void useReplayStore.getState().refresh();
void useSettingsStore.getState().init();
ratingSeams().initRatingIndex();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
