// Reading the movie catalogue's entries and starting a title from one. The catalogue's JSON
// reaches the page as it came, so every member is read with a check of its type: a member that
// is missing or of another type reads as empty, and an item that is no object is no entry.

import { formatLength, nowSeconds, parseLength } from "./time";
import type { Episode, Json, MovieNow, RecentTitle } from "./types";

export interface CatalogVideo {
  season: number;
  episode: number;
  name: string;
  released: string;
}

export interface CatalogEntry {
  id: string;
  type: string;
  name: string;
  poster: string;
  releaseInfo: string;
  runtime: string;
  imdbRating: string;
  genres: string[];
  description: string;
  videos: CatalogVideo[];
}

// The settings keep this many recently started titles, newest first.
export const recentLimit = 24;

type JsonObject = { [key: string]: Json };

function isObject(value: Json | undefined): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: Json | undefined): string {
  return typeof value === "string" ? value : "";
}

// For what is only shown: a number reads as its digits too ("imdbRating": 7.9).
function shownText(value: Json | undefined): string {
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return text(value);
}

// Season and episode numbers as the settings hold them: whole numbers from 0 to 2^32 − 1.
function count(value: Json | undefined): number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= 0xffffffff ? value : 0;
}

function readVideo(value: Json): CatalogVideo | null {
  if (!isObject(value)) return null;
  return {
    season: count(value.season),
    episode: count(value.episode),
    name: text(value.name) || text(value.title),
    released: text(value.released),
  };
}

export function readEntry(value: Json | undefined): CatalogEntry | null {
  if (!isObject(value)) return null;
  return {
    id: text(value.id),
    type: text(value.type),
    name: text(value.name),
    poster: text(value.poster),
    releaseInfo: shownText(value.releaseInfo),
    runtime: shownText(value.runtime),
    imdbRating: shownText(value.imdbRating),
    genres: Array.isArray(value.genres) ? value.genres.filter((genre): genre is string => typeof genre === "string") : [],
    description: text(value.description),
    videos: Array.isArray(value.videos)
      ? value.videos.map(readVideo).filter((video): video is CatalogVideo => video !== null)
      : [],
  };
}

// The entries of a search reply; anything but a list reads as no entries.
export function readEntries(value: Json): CatalogEntry[] {
  if (!Array.isArray(value)) return [];
  return value.map(readEntry).filter((entry): entry is CatalogEntry => entry !== null);
}

export function recentEntry(title: RecentTitle): CatalogEntry {
  return {
    id: title.id,
    type: title.kind,
    name: title.title,
    poster: title.poster,
    releaseInfo: title.year,
    runtime: "",
    imdbRating: "",
    genres: [],
    description: "",
    videos: [],
  };
}

// "45 min" -> 2700; what cannot be read is 0.
export function runtimeSeconds(entry: CatalogEntry): number {
  return parseLength(entry.runtime.replace(/\s+min$/, "min")) ?? 0;
}

// The length field's first text: the entry's runtime, else a usual episode or film length.
export function lengthText(entry: CatalogEntry): string {
  const seconds = runtimeSeconds(entry);
  return formatLength(seconds > 0 ? seconds : entry.type === "series" ? 1440 : 7200);
}

// The episodes that belong to a season, by season and then by number.
export function episodesOf(entry: CatalogEntry): CatalogVideo[] {
  return entry.videos
    .filter((video) => video.season > 0)
    .sort((a, b) => a.season - b.season || a.episode - b.episode);
}

export function seasonsOf(episodes: CatalogVideo[]): number[] {
  return [...new Set(episodes.map((video) => video.season))];
}

// The first season as the catalogue lists the episodes, or null without seasons.
export function firstSeason(entry: CatalogEntry): number | null {
  return entry.videos.find((video) => video.season > 0)?.season ?? null;
}

// "tt1234567:1:5" -> "tt1234567"; ids of other catalogues have no IMDb id.
export function imdbOf(id: string): string {
  return id.startsWith("tt") ? id.split(":")[0] : "";
}

export function yearOf(details: CatalogEntry, entry: CatalogEntry): string {
  return (details.releaseInfo || entry.releaseInfo).slice(0, 4);
}

export interface StartChoice {
  // typed into the length and offset fields
  length: string;
  offset: string;
  // the episode clicked, with the sorted episodes it comes from; none for a film
  episode?: CatalogVideo;
  episodes?: CatalogVideo[];
  autoplay?: boolean;
  now?: number;
}

export function episodeLine(season: number, episode: number, name: string): string {
  return `S${season} E${episode}${name ? ` · ${name}` : ""}`;
}

// The title to time, from the entry that was picked and its details.
export function movieToStart(entry: CatalogEntry, details: CatalogEntry, choice: StartChoice): MovieNow {
  const length = parseLength(choice.length) ?? 0;
  const offset = parseLength(choice.offset) ?? 0;
  const now = choice.now ?? nowSeconds();
  const year = yearOf(details, entry);
  const picked = choice.episode;
  let next: Episode[] = [];
  if (picked && choice.episodes) {
    const at = choice.episodes.indexOf(picked);
    next = choice.episodes.slice(at + 1).map((video) => ({ season: video.season, episode: video.episode, name: video.name }));
  }
  return {
    imdb: imdbOf(entry.id),
    kind: entry.type,
    title: details.name || entry.name,
    line: picked ? episodeLine(picked.season, picked.episode, picked.name) : year,
    year,
    poster: details.poster || entry.poster || "",
    length,
    started: Math.max(0, now - Math.min(offset, length)),
    pausedAt: 0,
    next,
    autoplay: picked ? !!choice.autoplay : false,
  };
}

// The recent list with this title in front, each id once.
export function withRecent(recent: RecentTitle[], entry: CatalogEntry, movie: MovieNow): RecentTitle[] {
  const title: RecentTitle = { id: entry.id, kind: entry.type, title: movie.title, poster: movie.poster, year: movie.year };
  return [title, ...recent.filter((old) => old.id !== entry.id)].slice(0, recentLimit);
}
