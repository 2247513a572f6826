// Small operations on the page's copy of the settings, shared by the pages: ids, new statuses
// and rules, fill-in previews, lengths of time. None calls the back end or changes its input.

import { pageText } from "./i18n";
import type { Rule, Settings, Status } from "./types";

export const readyGroup = "Ready-made";

// prefix-<milliseconds in base 36><up to four random base-36 digits>
export function makeId(prefix: string): string {
  return `${prefix}-${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;
}

export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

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

export function newRule(kind: string): Rule {
  return {
    id: makeId("rule"),
    kind,
    on: true,
    name: "",
    exes: [],
    matches: "",
    strip: "",
    home: "site",
    timerPerPage: true,
    status: "",
    appId: "",
    ready: "",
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

// The fill-in names a status linked to a rule of each kind can use.
export const fillInKeys: Record<string, string[]> = {
  custom: [],
  app: ["app", "window"],
  site: ["title", "site", "app", "link", "image", "icon"],
  media: ["title", "artist", "album", "source"],
  movie: ["title", "line", "year", "poster", "link"],
  trakt: ["title", "line", "year", "poster", "link"],
  league: ["champion", "queue", "kda", "rank", "lp", "region", "last", "party"],
};

const samplePoster = "https://images.metahub.space/poster/medium/tt22248376/img";

// What each fill-in shows in previews.
export const sampleValues: Record<string, string> = {
  title: "Frieren: Beyond Journey's End",
  site: "Crunchyroll",
  app: "Google Chrome",
  window: "Window title",
  link: "https://example.com/",
  image: samplePoster,
  icon:
    "https://t3.gstatic.com/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL&url=https://crunchyroll.com&size=256",
  line: "S1 E5 · Phantoms of the Dead",
  year: "2023",
  poster: samplePoster,
  artist: "Artist",
  album: "Album",
  source: "VLC",
  champion: "Ahri",
  queue: "Ranked Solo/Duo",
  kda: "8/2/10",
  rank: "Gold II · 54 LP",
  lp: "54 LP",
  region: "EUW",
  last: "Last game: Won · 12/3/8 · Ahri",
  party: "2 of 5",
};

const knownNames = Object.keys(sampleValues);

// Fills the {a|b} groups of a template for a preview: each group becomes the first alternative
// that is a known name with a value, or plain text; groups naming nothing known stay as they
// are. Then loose separators are tidied away.
export function expandTemplate(
  template: string,
  values: Record<string, string>,
  known: string[] = knownNames,
): string {
  const filled = template.replace(/\{([^{}]*)\}/g, (group, inner: string) => {
    const alternatives = inner.split("|");
    if (!alternatives.some((alternative) => known.includes(alternative.trim()))) return group;
    for (const alternative of alternatives) {
      const name = alternative.trim();
      if (known.includes(name)) {
        const value = values[name];
        if (value !== undefined && value.trim() !== "") return value;
      } else if (name !== "") {
        return alternative;
      }
    }
    return "";
  });
  return filled
    .replace(/\s+/g, " ")
    .replace(/(?:· )+·/g, "·")
    .replace(/^[\s·\-|:,]+/, "")
    .replace(/[\s·\-|:,]+$/, "");
}

// 65 -> "1:05", 7800 -> "2:10:00".
export function formatLength(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = String(whole % 60).padStart(2, "0");
  if (hours > 0) return `${hours}:${String(minutes).padStart(2, "0")}:${rest}`;
  return `${minutes}:${rest}`;
}

// Reads "2h 10min", "45 min", "90" (minutes), "24:00" or "1:02:03" as seconds; "" is 0; null
// when the text is none of these. Only whole numbers are read, and only as many seconds as a
// number holds exactly: more digits than that would reach the back end as a float it refuses.
export function parseLength(text: string): number | null {
  const seconds = readLength(text);
  return seconds === null || Number.isSafeInteger(seconds) ? seconds : null;
}

function readLength(text: string): number | null {
  const clean = text.trim().toLowerCase();
  if (clean === "") return 0;
  const spelled = /^(?:(\d+)\s*h)?\s*(?:(\d+)\s*(?:min|m))?$/.exec(clean);
  if (spelled && (spelled[1] !== undefined || spelled[2] !== undefined)) {
    return (Number(spelled[1] ?? 0) * 60 + Number(spelled[2] ?? 0)) * 60;
  }
  if (/^\d+$/.test(clean)) return Number(clean) * 60;
  const parts = clean.split(":");
  if (parts.length > 3 || !parts.every((part) => /^\d*$/.test(part))) return null;
  return parts.reduce((total, part) => total * 60 + Number(part || 0), 0);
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

export function appNameOf(settings: Settings, id: string, fallback: string): string {
  const app = settings.apps.find((entry) => entry.id === id);
  return app && app.name ? app.name : fallback;
}

// The back end's own reasons why an id has no name; any other failure (the connection, an answer
// that is no name) is its transport's wording, which says nothing to the person.
const namedFailures = ["Discord doesn't know that application ID", "Discord didn't send a name", "A Discord application ID is only digits"];

// What the person reads about a failed look-up: the back end's reason when it gave one, else
// that Discord could not be asked.
export function lookUpFailureText(error: string): string {
  const known = namedFailures.find((text) => error === text || error === pageText(text));
  return known ? pageText(known) : pageText("Couldn't ask Discord for this app's name. Check your connection and try again.");
}

export function defaultAppName(settings: Settings): string {
  const id = settings.defaultApp.trim() || settings.apps[0]?.id || "";
  return appNameOf(settings, id, pageText("Your app"));
}

// Two-digit hour and minute of a Unix time, in the system's own way of writing them.
export function timeOfDay(seconds: number): string {
  return new Date(seconds * 1000).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
}
