// Builds the library test page into VELLORA_PAGE_OUT as settings.html; the end-to-end test puts it
// beside the real avatar page.
export default {
  root: import.meta.dirname,
  logLevel: "error",
  build: {
    outDir: process.env.VELLORA_PAGE_OUT,
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    rollupOptions: { input: { settings: `${import.meta.dirname}/settings.html` } },
  },
};
