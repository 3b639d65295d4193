import { defineConfig } from "vitest/config";

// The real application's windows in WebKitGTK, driven through WebKitWebDriver (see webdriver/app.ts).
// Needs a build with tests on and an X session (scripts/test-session provides one).
export default defineConfig({
  test: {
    include: ["webdriver/**/*.test.ts"],
    environment: "node",
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // A poll waits for what it checks; its limit only ends a wait that would never succeed, so it
    // allows for a busy machine (the default is 1 s).
    expect: { poll: { timeout: 20_000 } },
  },
});
