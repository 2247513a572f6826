import { defineConfig } from "vitest/config";

// The page's modules that draw nothing, on Node.
export default defineConfig({
  test: {
    include: ["tests/unit/**/*.test.ts"],
    environment: "node",
  },
});
