// The channel the program's window gives its page: commands out, events in, as messages that
// are the same on every system. Every call carries a number of its own and the secret the
// window gave its page, and gets exactly one reply with that number; events come the same way.
// The window only carries the messages, over what its web view offers: WebKitGTK's message
// handler (whose reply to a message is the call's reply) on Linux, WebView2's web messages on
// Windows. The browser tests build the page with their fake in place of this module.

export interface Bridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

// Where the Windows program serves its page, from its own files.
export const webViewOrigin = "https://vantorel.invalid";
// Where the Linux program serves its page, on a scheme of its own.
export const webKitOrigin = "vantorel://app";

interface WebViewChannel {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

interface WebKitHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    // What the program gives its own page in the top frame before the page's scripts run.
    __VANTOREL_WEBVIEW__?: { secret: string };
    // Where the Linux window hands its page the program's messages other than replies (JSON
    // texts).
    __VANTOREL_DELIVER__?: (message: string) => void;
    chrome?: { webview?: WebViewChannel };
    webkit?: { messageHandlers?: { vantorel?: WebKitHandler } };
  }
}

let madeBridge: Bridge | undefined;

export function bridge(): Bridge {
  madeBridge ??= overTransport();
  if (!madeBridge) throw "The page is not running inside Vantorel";
  return madeBridge;
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

// How the messages travel: `send` posts a call; whatever the program sends back goes to
// `receive`.
interface Transport {
  send(message: { secret: string; id: number; name: string; args: Record<string, unknown> }): void;
}

// Messages of other frames or windows (window.postMessage) never come through either channel.
function findTransport(receive: (message: unknown) => void, fail: (id: number, error: unknown) => void): Transport | undefined {
  const webView = window.chrome?.webview;
  if (webView && location.origin === webViewOrigin) {
    webView.addEventListener("message", (event) => receive(event.data));
    return { send: (message) => webView.postMessage(message) };
  }
  const webKit = window.webkit?.messageHandlers?.vantorel;
  if (webKit && location.origin === webKitOrigin) {
    Object.defineProperty(window, "__VANTOREL_DELIVER__", {
      value: (text: string) => receive(parsed(text)),
      writable: false,
      configurable: false,
    });
    return {
      send: (message) => {
        webKit.postMessage(JSON.stringify(message)).then(
          (reply) => receive(typeof reply === "string" ? parsed(reply) : undefined),
          (error) => fail(message.id, String(error)),
        );
      },
    };
  }
  return undefined;
}

function parsed(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch (error) {
    console.error(error);
    return undefined;
  }
}

// The bridge for the program's own page in the top frame only. What the program sends:
// {kind: "reply", id, ok} or {kind: "reply", id, error} for a call, {kind: "event", event,
// payload} for an event. Anything else, a reply to no call waiting, or a second reply to one,
// is dropped.
function overTransport(): Bridge | undefined {
  const host = window.__VANTOREL_WEBVIEW__;
  if (!host || typeof host.secret !== "string" || window.top !== window) return undefined;
  const secret = host.secret;

  let lastId = 0;
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();

  const settle = (id: number, answer: (call: Pending) => void) => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    answer(call);
  };

  const receive = (message: unknown) => {
    if (typeof message !== "object" || message === null) return;
    const fields = message as Record<string, unknown>;
    if (fields.kind === "reply" && typeof fields.id === "number") {
      settle(fields.id, (call) => {
        if (Object.prototype.hasOwnProperty.call(fields, "error")) call.reject(fields.error);
        else call.resolve(fields.ok);
      });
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
  };

  const transport = findTransport(receive, (id, error) => settle(id, (call) => call.reject(error)));
  if (!transport) return undefined;

  const made: Bridge = {
    invoke(name, args) {
      const id = ++lastId;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          // The id before the name and the arguments: a message too large to be read whole is
          // refused by the id read from its start.
          transport.send({ secret, id, name: String(name), args: args ?? {} });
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
// its own. A press that started the window manager's move at once would take the release, and
// with it the double click.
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
