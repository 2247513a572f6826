// The records the page reads and edits, in the form the back end sends them. The page keeps
// every key it does not know and sends the whole value back when it saves.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface DiscordApp {
  id: string;
  name: string;
}

export interface Button {
  label: string;
  url: string;
}

export type StatusKind = "playing" | "watching" | "listening" | "competing" | string;

export interface Status {
  id: string;
  name: string;
  kind: StatusKind;
  title: string;
  details: string;
  state: string;
  largeImage: string;
  largeText: string;
  smallImage: string;
  smallText: string;
  buttons: Button[];
  timer: boolean;
  length: number;
  appId: string;
  group: string;
}

export type RuleKind = "app" | "site" | "media" | "movie" | "trakt" | "league";

export interface Rule {
  id: string;
  kind: RuleKind | string;
  on: boolean;
  name: string;
  exes: string[];
  matches: string;
  strip: string;
  home: string;
  timerPerPage: boolean;
  status: string;
  appId: string;
  ready: string;
}

export interface Idle {
  on: boolean;
  minutes: number;
  status: string;
}

export interface Settings {
  mode: string;
  status: string;
  fallback: string;
  pausedUntil: number;
  defaultApp: string;
  apps: DiscordApp[];
  statuses: Status[];
  rules: Rule[];
  idle: Idle;
  closeToTray: boolean;
  theme: string;
  lang: string;
  readyVersion: number;
  [key: string]: unknown;
}

// The activity as Discord gets it (and as the previews draw it).
export interface Activity {
  type?: number;
  name?: string;
  details?: string;
  state?: string;
  assets?: { large_image?: string; large_text?: string; small_image?: string; small_text?: string };
  timestamps?: { start?: number; end?: number };
  party?: { id?: string; size?: number[] };
  buttons?: Button[];
}

// What the engine last published.
export interface StatusSnapshot {
  discordOpen: boolean;
  showing: string;
  error: string;
  activity: Activity | null;
  appId: string;
  source: string;
  rule: string;
}

export interface OpenApp {
  exe: string;
  name: string;
  title: string;
}

export interface OpenTab {
  browser: string;
  title: string;
  site: string;
}

export interface MediaSession {
  source: string;
  title: string;
  artist: string;
  album: string;
  playing: boolean;
  position: number;
  length: number;
}

export interface DeviceCode {
  device_code: string;
  user_code: string;
  verification_url: string;
  interval: number;
  expires_in: number;
}

// What the shell hands every page.
export interface PageProps {
  settings: Settings;
  shown: StatusSnapshot | null;
  save: (next: Settings) => Promise<void>;
  setSettings: (next: Settings) => void;
  go: (page: string, focus?: string) => void;
  focus: string | null;
}
