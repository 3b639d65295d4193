import { defineConfig } from "vitest/config";

// Unit tests of pure page modules, run in Node (jsdom per file where needed).
export default defineConfig({
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "tools/**/*.test.ts"],
    environment: "node",
    passWithNoTests: true,
    // Many cases build models, archives or pictures, which takes seconds on a machine busy with
    // other work (the default limit is 5 s); a limit only ends a case that would never finish.
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
