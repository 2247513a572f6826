// The page's operations on statuses: new ones, one made for a new rule, removing one with every
// reference to it, and copies. None calls the back end or changes its input.

import { pageText } from "./i18n";
import { makeId } from "./ids";
import type { Settings, Status } from "./types";

export const readyGroup = "Ready-made";

export function isReady(status: Status): boolean {
  return status.group === readyGroup;
}

export function newStatus(): Status {
  return {
    id: makeId("mine"),
    name: pageText("New status"),
    kind: "playing",
    title: "",
    details: "",
    state: "",
    largeImage: "",
    largeText: "",
    smallImage: "",
    smallText: "",
    buttons: [],
    timer: true,
    length: 0,
    appId: "",
    group: "",
  };
}

// A status that shows what a new rule of `kind` found, with the fill-ins that kind offers.
export function statusForRule(kind: string, name: string): Status {
  const status = { ...newStatus(), name };
  switch (kind) {
    case "site":
      return {
        ...status,
        kind: "watching",
        title: name,
        details: "{title}",
        state: pageText("on {name}", { name }),
        largeImage: "{image}",
        smallImage: "{icon}",
        smallText: name,
        buttons: [{ label: pageText("Open on {name}", { name }), url: "{link}" }],
      };
    case "app":
      return { ...status, kind: "playing", title: name, details: pageText("Using {app}") };
    case "media":
      return { ...status, kind: "listening", details: "{title}", state: "{artist|source}", largeText: "{album}" };
    case "movie":
    case "trakt":
      return {
        ...status,
        kind: "watching",
        details: "{title}",
        state: "{line}",
        largeImage: "{poster}",
        largeText: "{title}",
        buttons: [{ label: pageText("View on IMDb"), url: "{link}" }],
      };
    case "league":
      return {
        ...status,
        kind: "playing",
        title: "League of Legends",
        details: `{champion|${pageText("In the client")}}`,
        state: "{rank}",
      };
    default:
      return status;
  }
}

// The settings without that status, and with every reference to it emptied.
export function removeStatus(settings: Settings, id: string): Settings {
  return {
    ...settings,
    statuses: settings.statuses.filter((status) => status.id !== id),
    rules: settings.rules.map((rule) => (rule.status === id ? { ...rule, status: "" } : rule)),
    status: settings.status === id ? "" : settings.status,
    fallback: settings.fallback === id ? "" : settings.fallback,
    idle: settings.idle.status === id ? { ...settings.idle, status: "" } : settings.idle,
  };
}

// A copy of the user's own (also of a ready-made one), put first.
export function duplicateStatus(settings: Settings, status: Status): [Settings, Status] {
  const copy: Status = {
    ...status,
    buttons: status.buttons.map((button) => ({ ...button })),
    id: makeId("mine"),
    name: pageText("{name} (copy)", { name: status.name }),
    group: "",
  };
  return [{ ...settings, statuses: [copy, ...settings.statuses] }, copy];
}
