// The channel the program's window gives its page: commands out, events in. On Linux the
// window puts the bridge in place itself (window.__VANTOREL__). On Windows the page builds it
// here over the web view's messages (window.chrome.webview): every call carries a number of
// its own and the secret the window gave its page, and gets exactly one reply with that
// number; events come the same way. The browser tests build the page with their fake in place
// of this module.

export interface Bridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

// Where the Windows program serves its page, from its own files: no other origin gets the
// bridge.
export const webViewOrigin = "https://vantorel.invalid";

interface WebViewChannel {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

declare global {
  interface Window {
    __VANTOREL__?: Bridge;
    // What the Windows program gives its own page in the top frame before the page's scripts
    // run.
    __VANTOREL_WEBVIEW__?: { secret: string };
    chrome?: { webview?: WebViewChannel };
  }
}

let webViewBridge: Bridge | undefined;

export function bridge(): Bridge {
  const found = window.__VANTOREL__;
  if (found) return found;
  webViewBridge ??= overWebView();
  if (!webViewBridge) throw "The page is not running inside Vantorel";
  return webViewBridge;
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

// The bridge over the web view's messages, for the program's own page in the top frame only.
// What the program sends: {kind: "reply", id, ok} or {kind: "reply", id, error} for a call,
// {kind: "event", event, payload} for an event. Anything else, a reply to no call waiting, or a
// second reply to one, is dropped. Messages of other frames or windows (window.postMessage)
// never come through this channel.
function overWebView(): Bridge | undefined {
  const channel = window.chrome?.webview;
  const host = window.__VANTOREL_WEBVIEW__;
  if (!channel || !host || typeof host.secret !== "string") return undefined;
  if (window.top !== window || location.origin !== webViewOrigin) return undefined;
  const secret = host.secret;

  let lastId = 0;
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();

  channel.addEventListener("message", (event) => {
    const message = event.data;
    if (typeof message !== "object" || message === null) return;
    const fields = message as Record<string, unknown>;
    if (fields.kind === "reply" && typeof fields.id === "number") {
      const call = pending.get(fields.id);
      if (!call) return;
      pending.delete(fields.id);
      if (Object.prototype.hasOwnProperty.call(fields, "error")) call.reject(fields.error);
      else call.resolve(fields.ok);
    } else if (fields.kind === "event" && typeof fields.event === "string") {
      const set = listeners.get(fields.event);
      if (!set) return;
      for (const entry of Array.from(set)) {
        try {
          entry(fields.payload);
        } catch (error) {
          console.error(error);
        }
      }
    }
  });

  const made: Bridge = {
    invoke(name, args) {
      const id = ++lastId;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          channel.postMessage({ secret, id, name: String(name), args: args ?? {} });
        } catch (error) {
          pending.delete(id);
          reject(String(error));
        }
      });
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set<(payload: unknown) => void>();
      listeners.set(event, set);
      const entry = (payload: unknown) => handler(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
  };
  followTitleBar(made);
  return made;
}

// The page's own title bar (elements with data-drag-region) moves the window once the pointer
// moves with the button down, and a double click on it toggles maximised; its controls are
// its own. As the Linux window does for its page.
function followTitleBar(channel: Bridge): void {
  let armed = false;
  document.addEventListener("mousedown", (event) => {
    armed = false;
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest("[data-drag-region]");
    if (!region || event.target.closest("button, a, input, textarea, select")) return;
    if (event.detail === 2) {
      channel.invoke("window.toggle_maximize").catch(() => {});
    } else {
      armed = true;
    }
  });
  document.addEventListener("mousemove", (event) => {
    if (!armed) return;
    armed = false;
    if ((event.buttons & 1) === 0) return;
    channel.invoke("window.start_dragging").catch(() => {});
  });
  document.addEventListener("mouseup", () => {
    armed = false;
  });
}
