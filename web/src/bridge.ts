// The page's side of the bridge to the back end: `backend` calls the program's commands,
// `shell` the window facilities the page may use, `listen` follows the back end's events.
// A failed call ends with the error text the back end or the shell gave (a string), which the
// page shows unchanged.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

// The settings as the back end sends them; the pages read the keys they need.
export interface Settings {
  mode: string;
  status: string;
  apps: { id: string; name: string }[];
  theme: string;
  lang: string;
  closeToTray: boolean;
  [key: string]: unknown;
}

// What the engine last published.
export interface StatusSnapshot {
  discordOpen: boolean;
  showing: string;
  error: string;
  activity: Json;
  appId: string;
  source: string;
  rule: string;
}

interface Bridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __VANTOREL__?: Bridge;
  }
}

function bridge(): Bridge {
  const found = window.__VANTOREL__;
  if (!found) throw "The page is not running inside Vantorel";
  return found;
}

// Arguments without a value are left out of the call.
function present(args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined));
}

export function call<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(name, present(args)) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export function listen<T>(event: "settings" | "shown", handler: (payload: T) => void): () => void {
  try {
    return bridge().listen(event, (payload) => handler(payload as T));
  } catch {
    return () => {};
  }
}

export const backend = {
  settings: () => call<Settings>("get_settings"),
  save: (settings: Settings) => call<Settings>("save_settings", { settings }),
  restoreReady: () => call<Settings>("restore_ready_made"),
  exportTo: (path: string) => call<null>("export_settings", { path }),
  importFrom: (path: string) => call<Settings>("import_settings", { path }),
  shown: () => call<StatusSnapshot>("status_now"),
  retry: () => call<StatusSnapshot>("discord_retry"),
  appName: (id: string) => call<string>("discord_app_name", { id }),
  idleSeconds: () => call<number>("idle_seconds"),
  closeWindow: () => call<null>("close_window"),
  quit: () => call<null>("quit"),
};

export const shell = {
  minimize: () => call<null>("window.minimize"),
  toggleMaximize: () => call<null>("window.toggle_maximize"),
  version: () => call<string>("app.version"),
  openUrl: (url: string) => call<null>("opener.open_url", { url }),
};
