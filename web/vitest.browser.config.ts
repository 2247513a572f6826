import { defineConfig } from "vitest/config";

// The built page in Chromium (run `vite build --mode fake` first).
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 60000,
    expect: { poll: { timeout: 15000 } },
    maxWorkers: 2,
    minWorkers: 1,
  },
});
