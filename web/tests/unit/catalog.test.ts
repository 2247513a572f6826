import { describe, expect, it } from "vitest";

import {
  type CatalogEntry,
  episodesOf,
  imdbOf,
  lengthText,
  movieToStart,
  readEntries,
  readEntry,
  runtimeSeconds,
  withRecent,
} from "../../src/catalog";
import type { RecentTitle } from "../../src/types";

const entry = (extra: Record<string, unknown> = {}): CatalogEntry => readEntry({ id: "tt0113277", type: "movie", name: "Heat", ...extra })!;

describe("reading catalogue entries", () => {
  it("skips items that are no objects and reads members of another type as empty", () => {
    const read = readEntries([
      null,
      "tt1",
      7,
      [{ id: "tt2" }],
      { id: 5, type: ["movie"], name: "Nameless id", poster: { url: "x" }, releaseInfo: 1999, imdbRating: 7.5, genres: "Drama", videos: {} },
      { id: "tt3", videos: [null, 4, { season: "2", episode: -1, name: 3, title: "Title" }, { season: 1.5, episode: 2 ** 33 }] },
    ]);
    expect(read.map((item) => item.name)).toEqual(["Nameless id", ""]);
    expect(read[0]).toMatchObject({ id: "", type: "", poster: "", releaseInfo: "1999", imdbRating: "7.5", genres: [], videos: [] });
    expect(read[1].videos).toEqual([
      { season: 0, episode: 0, name: "Title", released: "" },
      { season: 0, episode: 0, name: "", released: "" },
    ]);
    expect(readEntries({ metas: [] })).toEqual([]);
    expect(readEntry(null)).toBe(null);
  });

  it("sorts the episodes of the seasons above 0 by season and number", () => {
    const show = entry({
      type: "series",
      videos: [
        { season: 2, episode: 1 },
        { season: 0, episode: 1 },
        { season: 1, episode: 2 },
        { season: 1, episode: 1 },
      ],
    });
    expect(episodesOf(show).map((video) => `${video.season}:${video.episode}`)).toEqual(["1:1", "1:2", "2:1"]);
  });
});

describe("lengths and ids", () => {
  it.each([
    ["45 min", "movie", 2700, "45:00"],
    ["45min", "series", 2700, "45:00"],
    ["2h 10min", "movie", 7800, "2:10:00"],
    ["", "series", 0, "24:00"],
    ["", "movie", 0, "2:00:00"],
    ["about an hour", "movie", 0, "2:00:00"],
  ])("runtime %j of a %s reads %d seconds and fills the length with %j", (runtime, type, seconds, text) => {
    const item = entry({ runtime, type });
    expect(runtimeSeconds(item)).toBe(seconds);
    expect(lengthText(item)).toBe(text);
  });

  it.each([
    ["tt1234567:1:5", "tt1234567"],
    ["tt1234567", "tt1234567"],
    ["kitsu:123", ""],
    ["", ""],
  ])("the IMDb id of %j is %j", (id, imdb) => {
    expect(imdbOf(id)).toBe(imdb);
  });
});

describe("starting a title", () => {
  it("starts a film at its end when the offset is past its length, with the year as its line", () => {
    const film = entry({ releaseInfo: "1995" });
    const movie = movieToStart(film, { ...film, name: "", poster: "https://posters.example/heat.jpg" }, { length: "2:50:00", offset: "3:00:00", now: 100000 });
    expect(movie).toEqual({
      imdb: "tt0113277",
      kind: "movie",
      title: "Heat",
      line: "1995",
      year: "1995",
      poster: "https://posters.example/heat.jpg",
      length: 10200,
      started: 100000 - 10200,
      pausedAt: 0,
      next: [],
      autoplay: false,
    });
    // Unreadable texts count as 0.
    expect(movieToStart(film, film, { length: "soon", offset: "later", now: 50 })).toMatchObject({ length: 0, started: 50 });
  });

  it("puts a title first in the recent list once, keeping at most 24", () => {
    const old = (index: number): RecentTitle => ({ id: `tt${index}`, kind: "movie", title: `Old ${index}`, poster: "", year: "" });
    const film = entry({ id: "tt5" });
    const movie = movieToStart(film, film, { length: "", offset: "" });
    const moved = withRecent([old(1), old(5), old(7)], film, movie);
    expect(moved.map((title) => title.id)).toEqual(["tt5", "tt1", "tt7"]);
    const full = withRecent(Array.from({ length: 24 }, (_, index) => old(100 + index)), film, movie);
    expect(full).toHaveLength(24);
    expect(full[0].id).toBe("tt5");
    expect(full.at(-1)!.id).toBe("tt122");
  });
});
