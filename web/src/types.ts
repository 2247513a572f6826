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
  league: LeagueOptions;
  movie: MovieNow | null;
  recent: RecentTitle[];
  traktId: string;
  traktSecret: string;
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

// Movies, Trakt and League, as the settings and the commands carry them.

export interface Episode {
  season: number;
  episode: number;
  name: string;
}

// The title being timed; the position is (pausedAt, else now) − started.
export interface MovieNow {
  imdb: string;
  kind: string;
  title: string;
  line: string;
  year: string;
  poster: string;
  length: number;
  started: number;
  pausedAt: number;
  next: Episode[];
  autoplay: boolean;
}

export interface RecentTitle {
  id: string;
  kind: string;
  title: string;
  poster: string;
  year: string;
}

export interface TraktWatching {
  title: string;
  line: string;
  year: string;
  poster: string | null;
  imdb: string | null;
  started: number;
  ends: number;
}

export interface PhaseLines {
  phase: string;
  details: string;
  state: string;
}

export interface LeagueOptions {
  showRank: boolean;
  showKda: boolean;
  showLast: boolean;
  showProfileButton: boolean;
  showChampion: boolean;
  title: string;
  lines: PhaseLines[];
  chatPresets: string[];
}

// What the League client is doing, as league_now reads it.
export interface LeagueNow {
  phase: string;
  queue: string;
  championId: number;
  champion: string;
  party: [number, number] | null;
  tier: string;
  division: string;
  lp: number;
  icon: number;
  riotId: [string, string];
  region: string;
  lastGame: { won: boolean; kills: number; deaths: number; assists: number; champion: string; ended: number } | null;
  gameTime: number | null;
  kda: [number, number, number] | null;
}

export interface ChatStatus {
  availability: string;
  message: string;
}

// What the shell hands every page.
export interface PageProps {
  settings: Settings;
  shown: StatusSnapshot | null;
  save: (next: Settings) => Promise<void>;
  setSettings: (next: Settings) => void;
  go: (page: string, focus?: string) => void;
  focus: string | null;
  // Counts the calls of `go`, so that a page can tell the same focus asked for again.
  visit: number;
  // Shows a command's failure in the shell's error banner.
  showError: (text: string) => void;
}
