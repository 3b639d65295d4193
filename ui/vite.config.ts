import { defineConfig } from "vite";
import { resolve } from "node:path";
import { builtinModels } from "./vite-builtin-models";

// Three pages: the avatar window (index), the settings window and the hidden tracker window.
// Output goes to ui/dist, which the asset-table generator embeds into the executable; the built-in
// 3D characters are made there by the designer kit.
export default defineConfig({
  root: __dirname,
  base: "/",
  plugins: [builtinModels()],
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
