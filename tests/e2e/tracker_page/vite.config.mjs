// Builds the tracker test pages into VELLORA_PAGE_OUT (the end-to-end tests serve them as the app's
// pages; what the folder lacks, the real tracker page included, comes from the embedded assets).
import { resolve } from "node:path";

const here = import.meta.dirname;
export default {
  root: here,
  logLevel: "error",
  build: {
    outDir: process.env.VELLORA_PAGE_OUT,
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: resolve(here, "index.html"),
        settings: resolve(here, "settings.html"),
        tracker: resolve(here, "tracker.html"),
      },
    },
  },
};
