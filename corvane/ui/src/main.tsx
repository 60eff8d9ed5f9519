import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import App from "./App";
import { startCrashReporting } from "./lib/crash";
import { followSystemTheme } from "./lib/theme";

// Start-up, in this order: the crash-reporting query, the theme listener,
// then the first render.
startCrashReporting();
followSystemTheme();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
