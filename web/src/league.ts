// The League options as the League page edits them: the client's phases and their default
// lines, the working copy's lines per phase, and the preview of what Discord would show.

import { expandTemplate, sampleValues } from "./fill-ins";
import { pageText } from "./i18n";
import type { Activity, LeagueOptions, PhaseLines } from "./types";

export const leagueName = "League of Legends";

export const leaguePhases: { id: string; label: string }[] = [
  { id: "client", label: "In the client" },
  { id: "lobby", label: "In a lobby" },
  { id: "queue", label: "Looking for a game" },
  { id: "found", label: "Match found" },
  { id: "select", label: "Champ select" },
  { id: "game", label: "In game" },
  { id: "ended", label: "Game just ended" },
];

// The program's own lines for a phase without lines of the user's (stored and shown as
// written, never translated).
export const defaultLines: Record<string, { details: string; state: string }> = {
  client: { details: "Chilling in the client", state: "{last|rank}" },
  lobby: { details: "In a lobby · {queue}", state: "{last|rank}" },
  queue: { details: "Looking for a game", state: "{queue}" },
  found: { details: "Match found!", state: "{queue}" },
  select: { details: "Picking {champion|a champion}", state: "{queue}" },
  game: { details: "Playing {champion} · {kda}", state: "{queue}" },
  ended: { details: "Game just ended · {champion}", state: "{last}" },
};

export const defaultLeague: LeagueOptions = {
  showRank: true,
  showKda: true,
  showLast: true,
  showProfileButton: true,
  showChampion: true,
  title: "League · {region}",
  lines: leaguePhases.map(({ id }) => ({ phase: id, ...defaultLines[id] })),
  chatPresets: [],
};

// The League client's game-flow phase -> the phase its lines are chosen by.
export const phaseOfGameflow: Record<string, string> = {
  None: "client",
  Lobby: "lobby",
  Matchmaking: "queue",
  ReadyCheck: "found",
  ChampSelect: "select",
  InProgress: "game",
  Reconnect: "game",
  PreEndOfGame: "ended",
  WaitingForStats: "ended",
  EndOfGame: "ended",
};

// The label of a game-flow phase; one the page does not know is shown as the client wrote it.
export function phaseLabel(gameflow: string): string {
  const phase = phaseOfGameflow[gameflow || "None"];
  const entry = leaguePhases.find(({ id }) => id === phase);
  return entry ? pageText(entry.label) : gameflow;
}

// The options with every member the value lacks (or holds in another form) at its default.
export function leagueOptions(value: unknown): LeagueOptions {
  const given = typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const flag = (key: keyof LeagueOptions) => (typeof given[key] === "boolean" ? (given[key] as boolean) : (defaultLeague[key] as boolean));
  return {
    showRank: flag("showRank"),
    showKda: flag("showKda"),
    showLast: flag("showLast"),
    showProfileButton: flag("showProfileButton"),
    showChampion: flag("showChampion"),
    title: typeof given.title === "string" ? given.title : defaultLeague.title,
    lines: Array.isArray(given.lines) ? (given.lines as PhaseLines[]) : defaultLeague.lines.map((line) => ({ ...line })),
    chatPresets: Array.isArray(given.chatPresets) ? (given.chatPresets as string[]) : [],
  };
}

// The lines a phase shows: the user's, else the program's own.
export function linesOf(options: LeagueOptions, phase: string): PhaseLines {
  const found = options.lines.find((line) => line.phase === phase);
  return found ? { ...found } : { phase, ...(defaultLines[phase] ?? { details: "", state: "" }) };
}

// The options with a phase's lines changed: its old rows go, the changed one ends the list.
export function withLines(options: LeagueOptions, phase: string, change: Partial<PhaseLines>): LeagueOptions {
  const changed = { ...linesOf(options, phase), ...change, phase };
  return { ...options, lines: [...options.lines.filter((line) => line.phase !== phase), changed] };
}

const assets = "https://raw.communitydragon.org/latest/plugins";
export const previewChampionIcon = `${assets}/rcp-be-lol-game-data/global/default/v1/champion-icons/103.png`;
export const previewProfileIcon = `${assets}/rcp-be-lol-game-data/global/default/v1/profile-icons/29.jpg`;
export const previewRankBadge = `${assets}/rcp-fe-lol-shared-components/global/default/gold.png`;

// What Discord would show in `phase` with these options, from the sample fill-ins.
export function leaguePreview(options: LeagueOptions, phase: string, now = Date.now() / 1000): Activity {
  const values = {
    ...sampleValues,
    kda: options.showKda ? sampleValues.kda : "",
    last: options.showLast ? sampleValues.last : "",
    rank: options.showRank ? sampleValues.rank : "",
  };
  const lines = linesOf(options, phase);
  const champion = options.showChampion && ["select", "game", "ended"].includes(phase);
  const activity: Activity = {
    type: 0,
    name: expandTemplate(options.title, values) || leagueName,
    assets: {
      large_image: champion ? previewChampionIcon : previewProfileIcon,
      small_image: options.showRank ? previewRankBadge : undefined,
    },
  };
  const details = expandTemplate(lines.details, values);
  const state = expandTemplate(lines.state, values);
  if (details) activity.details = details;
  if (state) activity.state = state;
  if (phase === "game" || phase === "queue") activity.timestamps = { start: Math.floor(now) - 845 };
  if (["lobby", "queue", "found"].includes(phase)) activity.party = { size: [2, 5] };
  if (options.showProfileButton) activity.buttons = [{ label: pageText("View profile"), url: "" }];
  return activity;
}
