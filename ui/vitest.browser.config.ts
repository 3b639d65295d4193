import { defineConfig } from "vitest/config";

// Whole pages in Debian's Chromium driven by playwright-core (see browser/harness.ts).
export default defineConfig({
  test: {
    include: ["browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A poll waits for what it checks; its limit only ends a wait that would never succeed, so it
    // allows for a busy machine (the default is 1 s).
    expect: { poll: { timeout: 20_000 } },
  },
});
