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

// The built page runs only its own script and style sheet; pictures may come from any secure
// address (the user's statuses name them); nothing else is fetched.
export const contentSecurityPolicy = [
  "default-src 'none'",
  "script-src 'self'",
  "style-src 'self'",
  "img-src 'self' https:",
  "connect-src 'self'",
  "font-src 'self'",
  "base-uri 'none'",
  "form-action 'none'",
  "object-src 'none'",
].join("; ");

function contentPolicy(): Plugin {
  return {
    name: "vantorel-content-policy",
    apply: "build",
    transformIndexHtml: () => [
      { tag: "meta", attrs: { "http-equiv": "Content-Security-Policy", content: contentSecurityPolicy }, injectTo: "head-prepend" },
    ],
  };
}

// `vite build --mode fake` builds the same page with the bridge under the platform seam replaced
// by the tests' fake (tests/browser/fake-bridge.ts), into dist-fake/.
function fakePlatform(): Plugin {
  const seam = fileURLToPath(new URL("./src/bridge.ts", import.meta.url));
  const fake = fileURLToPath(new URL("./tests/browser/fake-bridge.ts", import.meta.url));
  return {
    name: "vantorel-fake-platform",
    enforce: "pre",
    async resolveId(source, importer, options) {
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      return resolved && resolved.id === seam ? fake : null;
    },
  };
}

export default defineConfig(({ mode }) => ({
  plugins: [preact(), applicationIcon(), contentPolicy(), ...(mode === "fake" ? [fakePlatform()] : [])],
  base: "/",
  build: {
    outDir: mode === "fake" ? "dist-fake" : "dist",
    emptyOutDir: true,
    // The program serves these files from memory: no module preload polyfill, no inlined
    // assets that would need a content policy exception.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    target: "es2021",
  },
  server: { port: 1430, strictPort: true },
}));
