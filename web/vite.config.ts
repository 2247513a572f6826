import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import preact from "@preact/preset-vite";
import { defineConfig, type Plugin } from "vite";

// The application picture that the page shows is the program's own icon, drawn once under
// icons/; it is served beside the document as "/icon.png".
function applicationIcon(): Plugin {
  const source = fileURLToPath(new URL("../icons/128x128.png", import.meta.url));
  return {
    name: "vantorel-application-icon",
    configureServer(server) {
      server.middlewares.use("/icon.png", (_request, response) => {
        response.setHeader("Content-Type", "image/png");
        response.end(readFileSync(source));
      });
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName: "icon.png", source: readFileSync(source) });
    },
  };
}

export default defineConfig({
  plugins: [preact(), applicationIcon()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The program serves these files from memory: no module preload polyfill, no inlined
    // assets that would need a content policy exception.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    target: "es2021",
  },
  server: { port: 1430, strictPort: true },
});
