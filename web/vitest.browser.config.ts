import { defineConfig } from "vitest/config";

// The built page in Chromium (run `vite build --mode fake` first).
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 30000,
    hookTimeout: 30000,
    expect: { poll: { timeout: 5000 } },
    maxWorkers: 4,
    minWorkers: 1,
  },
});
