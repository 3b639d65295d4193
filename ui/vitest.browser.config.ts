import { defineConfig } from "vitest/config";

// Whole pages in Debian's Chromium driven by playwright-core (see browser/harness.ts).
export default defineConfig({
  test: {
    include: ["browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
