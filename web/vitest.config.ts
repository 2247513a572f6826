import { defineConfig } from "vitest/config";

// The helpers and the translation, on Node.
export default defineConfig({
  test: {
    include: ["tests/unit/**/*.test.ts"],
    environment: "node",
  },
});
