import { defineConfig } from "vitest/config";

// Unit tests of pure page modules, run in Node (jsdom per file where needed).
export default defineConfig({
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "tools/**/*.test.ts"],
    environment: "node",
    passWithNoTests: true,
  },
});
