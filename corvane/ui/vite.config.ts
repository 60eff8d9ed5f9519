import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The build output is embedded into the program (corvane/assets.cmake): every
// file of it, all under /assets/ with the content hash in their names, beside
// the page. The entry script loads the first page; the pages that rate
// matches, their rating tables and the crash-report client are chunks
// fetched from the same origin when first needed.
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
    // One style sheet for every page, linked by the page shell under the
    // entry's name: a page's chunk brings scripts only.
    cssCodeSplit: false,
    rolldownOptions: {
      output: {
        // The chunks are the bundler's own split; only their names are
        // set here. The one that holds the generated rating tables is named
        // for them, so that a look at what a page fetched tells whether it
        // needed them, and "index-" stays the entry's alone.
        assetFileNames: (asset) => (asset.names.some((name) => name.endsWith(".css")) ? "assets/index-[hash][extname]" : "assets/[name]-[hash][extname]"),
        chunkFileNames: (chunk) => {
          if (chunk.moduleIds.some((id) => /[\\/]src[\\/]rating[\\/]generated[\\/]/.test(id))) return "assets/rating-tables-[hash].js";
          return chunk.name === "index" ? "assets/shared-[hash].js" : "assets/[name]-[hash].js";
        },
      },
    },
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
