// Builds the bridge test page into VELLORA_PAGE_OUT (the end-to-end test serves it as the app's pages).
export default {
  root: import.meta.dirname,
  logLevel: "error",
  build: { outDir: process.env.VELLORA_PAGE_OUT, emptyOutDir: true, modulePreload: { polyfill: false } },
};
