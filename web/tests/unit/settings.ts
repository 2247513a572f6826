// A whole settings value with nothing in it, for the operations that take one.

import type { Settings } from "../../src/types";

export function settings(extra: Partial<Settings> = {}): Settings {
  return {
    mode: "custom",
    status: "",
    fallback: "",
    pausedUntil: 0,
    defaultApp: "",
    apps: [],
    statuses: [],
    rules: [],
    idle: { on: false, minutes: 5, status: "" },
    closeToTray: true,
    theme: "",
    lang: "en",
    readyVersion: 3,
    ...extra,
  };
}
