// The page's one way out to the platform: the program's commands and events, the window, file
// dialogs, the link opener, start at login, the updater and the application's version. Every
// other module goes through here; the tests put a fake in place of the bridge under it.
//
// A failed call ends with the error text that the back end or the shell gave (a string).

import { bridge } from "./bridge";

// Arguments without a value are left out of the call.
function present(args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined));
}

// One of the program's commands, by name, with its named arguments.
export function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(name, present(args)) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

// Follows one of the back end's events until the returned function is called.
export function listen<T>(event: "settings" | "shown" | "updater-download", handler: (payload: T) => void): () => void {
  try {
    return bridge().listen(event, (payload) => handler(payload as T));
  } catch {
    return () => {};
  }
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export const appWindow = {
  minimize: () => invoke<null>("window.minimize"),
  toggleMaximize: () => invoke<null>("window.toggle_maximize"),
  isVisible: () => invoke<boolean>("window.is_visible"),
};

export const dialogs = {
  // The chosen path, or null when the dialog was cancelled.
  save: (defaultPath: string, filters: FileFilter[]) =>
    invoke<string | null>("dialog.save", { defaultPath, filters }),
  // A path, a list of paths, or null when the dialog was cancelled.
  open: (filters: FileFilter[]) => invoke<string | string[] | null>("dialog.open", { filters }),
};

// Web, mail and phone links open in the system's own handler.
export const openUrl = (url: string) => invoke<null>("opener.open_url", { url });

// Whether the page runs in the Windows program: starting at login is "Start with Windows" there.
export const onWindows = () => /\bWindows\b/.test(navigator.userAgent);

export const autostart = {
  isEnabled: () => invoke<boolean>("autostart.is_enabled"),
  enable: () => invoke<null>("autostart.enable"),
  disable: () => invoke<null>("autostart.disable"),
};

export const appVersion = () => invoke<string>("app.version");

// An update the feed offers. `id` names it in download and install.
export interface UpdateOffer {
  id: number;
  version: string;
  currentVersion?: string;
  notes?: string;
  date?: string;
}

// An offer the program will not download: it was installed before and the program that
// started then was still another version (notTaken), or the program's folder takes no new file.
export type HeldBackOffer =
  | { heldBack: "notTaken"; version: string; currentVersion: string }
  | { heldBack: "folderNotWritable"; version: string; currentVersion: string; folder: string };

// How a download goes, in this order: once Started, Progress for every piece received, once
// Finished.
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const updater = {
  // The offered update, one held back, or null when the running version is the newest.
  check: () => invoke<UpdateOffer | HeldBackOffer | null>("updater.check"),
  // Downloads and checks the offer, telling `onEvent` how it goes; every event of this download
  // arrives before the call ends. The program keeps the checked bytes for install.
  download: async (offer: UpdateOffer, onEvent: (event: DownloadEvent) => void): Promise<void> => {
    const stop = listen<DownloadEvent & { id: number }>("updater-download", (payload) => {
      if (payload.id === offer.id) onEvent(payload);
    });
    try {
      await invoke<null>("updater.download", { id: offer.id });
    } finally {
      stop();
    }
  },
  // Puts the downloaded offer in place of the program; it takes effect at the next start.
  install: (offer: UpdateOffer) => invoke<null>("updater.install", { id: offer.id }).then(() => {}),
};

// Ends the program and starts it again (as the installed version, after an update).
export const restartProgram = () => invoke<null>("process.restart").then(() => {});
