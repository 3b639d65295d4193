import { defineConfig } from "vite";
import { resolve } from "node:path";

// Three pages: the avatar window (index), the settings window and the hidden tracker window.
// Output goes to ui/dist, which the asset-table generator embeds into the executable.
export default defineConfig({
  root: __dirname,
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: resolve(__dirname, "index.html"),
        settings: resolve(__dirname, "settings.html"),
        tracker: resolve(__dirname, "tracker.html"),
      },
    },
  },
});
