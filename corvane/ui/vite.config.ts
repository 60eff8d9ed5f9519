import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The build output is embedded into the program (corvane/assets.cmake), which
// expects one script bundle, one style sheet and the files they refer to, all
// under /assets/ with the content hash in their names.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Every file stays a file of its own: the page's policy allows scripts
    // only by hash, and data: URLs would hide assets from the table.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    chunkSizeWarningLimit: 4096,
  },
  test: {
    // Pure logic runs in node; a test file that renders components starts
    // with `// @vitest-environment happy-dom`.
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
    // Component tests render whole pages; on a loaded two-core machine one
    // can take well over the default five seconds.
    testTimeout: 60000,
    setupFiles: ["src/test/setup.ts"],
  },
});
