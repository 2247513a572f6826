// The channel the program's window gives its page: commands out, events in. The browser tests
// build the page with their fake in place of this module.

export interface Bridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __VANTOREL__?: Bridge;
  }
}

export function bridge(): Bridge {
  const found = window.__VANTOREL__;
  if (!found) throw "The page is not running inside Vantorel";
  return found;
}
