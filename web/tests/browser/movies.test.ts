import type { Locator } from "playwright-core";
import { describe, expect, it } from "vitest";

import { describedByLiveRegion } from "./described";
import { expectRingWholeInEveryTheme } from "./focus-ring";
import {
  contrast,
  description,
  drive,
  fake,
  focusedElement,
  hasFocus,
  listenToLiveRegions,
  openPage,
  pressShiftTabAsWebKitGtk,
  pressOn,
  quietSnapshot,
  settings,
  stopClock,
  toldTexts,
  until,
  useBrowser,
} from "./harness";

useBrowser();

const now = () => Math.floor(Date.now() / 1000);
const movies = { page: "movies" };

const heat = { id: "tt0113277", type: "movie", name: "Heat", poster: "https://images.example/heat.jpg", releaseInfo: "1995" };
const frieren = { id: "tt22248376", type: "series", name: "Frieren", poster: "https://images.example/frieren.jpg", releaseInfo: "2023–" };

// Several changes of a field within one task of the page, however busy the machine is.
function typeAtOnce(field: Locator, texts: string[]) {
  return field.evaluate((input: HTMLInputElement, all: string[]) => {
    for (const text of all) {
      input.value = text;
      input.dispatchEvent(new Event("input", { bubbles: true }));
    }
  }, texts);
}

function recentTitle(index: number) {
  return { id: `tt${1000 + index}`, kind: "movie", title: `Old ${index}`, poster: "", year: "2001" };
}

// Two seasons of ten episodes, listed second season first, among items that are no episodes.
function frierenDetails() {
  const episode = (season: number, number: number) => {
    const video: Record<string, unknown> = { season, episode: number, name: `S${season} episode ${number}` };
    if (season === 1 && number === 1) video.released = "2023-09-29T00:00:00.000Z";
    if (season === 1 && number === 5) video.name = "Phantoms of the Dead";
    if (season === 1 && number === 6) {
      delete video.name;
      video.title = "Titled six";
    }
    if (season === 1 && number === 7) delete video.name;
    return video;
  };
  const second = Array.from({ length: 10 }, (_, index) => episode(2, 10 - index));
  const first = Array.from({ length: 10 }, (_, index) => episode(1, index + 1));
  return {
    id: "tt22248376",
    type: "series",
    name: "Frieren: Beyond Journey's End",
    poster: "https://images.example/frieren-big.jpg",
    releaseInfo: "2023–2024",
    imdbRating: "8.9",
    genres: ["Animation", 3, "Adventure", "Drama", "Fantasy"],
    description: "An elf and her friends.",
    videos: [{ season: 0, episode: 1, name: "A special" }, "junk", null, { season: "1", episode: 3 }, ...second, ...first],
  };
}

describe("Movies & shows search", () => {
  it("searches once 350 ms after the last change, drops answers for an older text and skips items that are no entries", async () => {
    const recent = [recentTitle(1)];
    const { page } = await openPage(
      {
        settings: settings({ recent }),
        shown: quietSnapshot,
        hold: ["movie_search"],
        catalog: {
          search: {
            fr: [heat],
            frieren: [frieren, "junk", 42, null, [1], { id: "tt1", type: "movie", name: "Odd", releaseInfo: 1999, poster: 5 }],
            zzz: [],
          },
        },
      },
      movies,
      undefined,
      Date.now(),
    );
    const box = page.getByRole("searchbox", { name: "Search films and shows", exact: true });
    await expect.poll(() => box.evaluate((input) => input === document.activeElement)).toBe(true);
    expect(await page.locator(".list-heading").textContent()).toBe("Lately");
    expect(await page.locator(".poster-name").allTextContents()).toEqual(["Old 1"]);

    // The page's time moves only as the test moves it from here: what it has asked by then is
    // the same however busy the machine is.
    await stopClock(page);
    await typeAtOnce(box, ["f", "fr"]);
    expect(await page.locator(".movie-search .spinner").count()).toBe(1);
    await page.clock.runFor(349);
    expect(await fake(page, 'fake.count("movie_search")')).toBe(0);
    await page.clock.runFor(1000);
    expect(await fake(page, 'fake.calls.filter((call) => call.name === "movie_search").map((call) => call.args)')).toEqual([{ query: "fr" }]);

    await typeAtOnce(box, ["fri", "frie", "frieren "]);
    await page.clock.runFor(1000);
    expect(await fake(page, 'fake.count("movie_search")')).toBe(2);
    expect(await fake(page, 'fake.calls.filter((call) => call.name === "movie_search")[1].args')).toEqual({ query: "frieren" });
    // The newer answer comes first; the older one, coming after it, changes nothing.
    await drive(page, 'fake.release("movie_search", [1])');
    await expect.poll(() => page.locator(".poster-name").allTextContents()).toEqual(["Frieren", "Odd"]);
    // A series says so; a film says so with its release.
    expect(await page.locator(".poster-line").allTextContents()).toEqual(["TV show", "Film · 1999"]);
    await drive(page, 'fake.release("movie_search")');
    await page.clock.runFor(1000);
    expect(await page.locator(".poster-name").allTextContents()).toEqual(["Frieren", "Odd"]);
    expect(await page.locator(".movie-search .spinner").count()).toBe(0);

    await box.fill("zzz");
    await page.clock.runFor(1000);
    expect(await fake(page, 'fake.count("movie_search")')).toBe(3);
    expect(await page.locator(".nothing-found").count()).toBe(0);
    await drive(page, 'fake.release("movie_search")');
    // Said where a screen reader hears it.
    await page.getByRole("status").filter({ hasText: "Nothing found." }).waitFor();

    await drive(page, 'fake.failing.movie_search = "Command movie_search not found"');
    await box.fill("heat");
    await page.clock.runFor(1000);
    expect(await fake(page, 'fake.count("movie_search")')).toBe(4);
    await drive(page, 'fake.release("movie_search")');
    await expect.poll(() => page.locator(".error-text").textContent()).toBe("Command movie_search not found");
    expect(await page.getByRole("status").filter({ hasText: "Command movie_search not found" }).count()).toBe(1);

    // An empty box brings the recent titles back and asks nothing.
    await box.fill("   ");
    await expect.poll(() => page.locator(".poster-name").allTextContents()).toEqual(["Old 1"]);
    await page.clock.runFor(1000);
    expect(await fake(page, 'fake.count("movie_search")')).toBe(4);
  });

  it("shows how to start without recent titles", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, movies);
    await page.getByText("Find a film or show, pick the episode", { exact: false }).waitFor();
    expect(await page.locator(".list-heading").count()).toBe(0);
  });
});

describe("title details", () => {
  it("starts an episode of a show from a malformed entry, queueing the rest and putting it first in the recent list", async () => {
    const recent = [recentTitle(0), { ...recentTitle(1), id: "tt22248376" }, ...Array.from({ length: 22 }, (_, index) => recentTitle(index + 2))];
    const { page } = await openPage(
      {
        settings: settings({ recent }),
        shown: quietSnapshot,
        catalog: { search: { frieren: [frieren] }, details: { "series:tt22248376": frierenDetails() } },
      },
      movies,
    );
    await page.getByRole("searchbox").fill("frieren");
    await page.getByRole("button", { name: /^Frieren/ }).click();
    const dialog = page.getByRole("dialog", { name: "Frieren: Beyond Journey's End" });
    await dialog.waitFor();
    expect(await fake(page, 'fake.calls.find((call) => call.name === "movie_details").args')).toEqual({ kind: "series", id: "tt22248376" });
    expect(await dialog.locator(".details-facts").textContent()).toBe("TV show · 2023–2024 · ★ 8.9 · Animation, Adventure, Drama");
    expect(await dialog.getByLabel("Episode length").inputValue()).toBe("24:00");
    expect(await dialog.getByRole("switch", { name: "Play the next episodes by themselves" }).getAttribute("aria-checked")).toBe("true");

    // The season chosen first is the first one the catalogue lists; episodes go by number.
    expect(await dialog.locator(".season-chip").allTextContents()).toEqual(["Season 1", "Season 2"]);
    expect(await dialog.locator('.season-chip[aria-pressed="true"]').textContent()).toBe("Season 2");
    expect(await dialog.getByRole("group", { name: "Seasons" }).getByRole("button", { pressed: true }).textContent()).toBe("Season 2");
    expect(await dialog.locator(".episode-number").allTextContents()).toEqual(["1", "2", "3", "4", "5", "6", "7", "8", "9", "10"]);
    await dialog.getByRole("button", { name: "Season 1" }).click();
    const names = await dialog.locator(".episode-name").allTextContents();
    expect(names.slice(4, 7)).toEqual(["Phantoms of the Dead", "Titled six", "Episode 7"]);
    const date = new Date("2023-09-29T00:00:00.000Z").toLocaleDateString("en-GB", { dateStyle: "short", timeZone: "Europe/Belgrade" });
    expect(await dialog.locator(".episode").first().locator(".episode-date").textContent()).toBe(date);

    await dialog.getByLabel("I'm already this far in (optional)").fill("12:30");
    const before = now();
    await dialog.locator(".episode").nth(4).click();
    await dialog.waitFor({ state: "detached" });
    const calls = await fake<{ name: string; args: Record<string, any> }[]>(page, "fake.calls");
    const saveAt = calls.findIndex((call) => call.name === "save_settings");
    const setAt = calls.findIndex((call) => call.name === "movie_set");
    expect(saveAt).toBeGreaterThan(-1);
    expect(setAt).toBeGreaterThan(saveAt);

    const stored = calls[saveAt].args.settings.recent;
    expect(stored).toHaveLength(24);
    expect(stored[0]).toEqual({ id: "tt22248376", kind: "series", title: "Frieren: Beyond Journey's End", poster: "https://images.example/frieren-big.jpg", year: "2023" });
    expect(stored.filter((title: { id: string }) => title.id === "tt22248376")).toHaveLength(1);
    expect(stored.at(-1).id).toBe("tt1023");

    const movie = calls[setAt].args.movie;
    expect(movie).toMatchObject({
      imdb: "tt22248376",
      kind: "series",
      title: "Frieren: Beyond Journey's End",
      line: "S1 E5 · Phantoms of the Dead",
      year: "2023",
      poster: "https://images.example/frieren-big.jpg",
      length: 1440,
      pausedAt: 0,
      autoplay: true,
    });
    expect(movie.started).toBeGreaterThanOrEqual(before - 750);
    expect(movie.started).toBeLessThanOrEqual(now() - 750);
    expect(movie.next).toHaveLength(15);
    expect(movie.next.slice(0, 3)).toEqual([
      { season: 1, episode: 6, name: "Titled six" },
      { season: 1, episode: 7, name: "" },
      { season: 1, episode: 8, name: "S1 episode 8" },
    ]);
    expect(movie.next.at(-1)).toEqual({ season: 2, episode: 10, name: "S2 episode 10" });

    const card = page.locator(".now-watching");
    await expect.poll(() => card.locator(".now-title").textContent()).toBe("Frieren: Beyond Journey's End");
    expect(await card.locator(".now-line").textContent()).toBe("S1 E5 · Phantoms of the Dead");
    expect(await card.locator(".now-timing").textContent()).toMatch(/^12:3\d \/ 24:00 · then 15 more episodes$/);
  });

  it("keeps the dialog open and shows the failure when the title cannot be started", async () => {
    const { page } = await openPage(
      {
        settings: settings(),
        shown: quietSnapshot,
        failing: { movie_set: "Permission denied (os error 13)" },
        catalog: { search: { heat: [heat] }, details: { "movie:tt0113277": { ...heat, runtime: "170 min", genres: "Crime" } } },
      },
      movies,
    );
    await page.getByRole("searchbox").fill("heat");
    await page.getByRole("button", { name: /^Heat/ }).click();
    const dialog = page.getByRole("dialog", { name: "Heat" });
    expect(await dialog.getByLabel("Length").inputValue()).toBe("2:50:00");
    expect(await dialog.locator(".details-facts").textContent()).toBe("Film · 1995 · 170 min");
    expect(await dialog.locator(".season-chip").count()).toBe(0);
    // Further in than the film is long: it starts at its end.
    await dialog.getByLabel("I'm already this far in (optional)").fill("9:00:00");
    await dialog.getByRole("button", { name: "Start watching" }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Permission denied (os error 13)");
    expect(await dialog.isVisible()).toBe(true);
    expect(await dialog.getByRole("button", { name: "Start watching" }).isEnabled()).toBe(true);

    await drive(page, "delete fake.failing.movie_set");
    const before = now();
    await dialog.getByRole("button", { name: "Start watching" }).click();
    await dialog.waitFor({ state: "detached" });
    const movie = await fake<Record<string, number | string>>(page, "fake.settings.movie");
    expect(movie).toMatchObject({ imdb: "tt0113277", kind: "movie", line: "1995", year: "1995", length: 10200, next: [], autoplay: false });
    expect(movie.started as number).toBeGreaterThanOrEqual(before - 10200);
    expect(movie.started as number).toBeLessThanOrEqual(now() - 10200);
    expect(await page.locator(".now-watching .now-timing").textContent()).toBe("2:50:00 / 2:50:00");
  });

  it("says Nothing found for a title without details, shows a failure in the dialog, and closes three ways", async () => {
    const { page } = await openPage(
      {
        settings: settings({ recent: [{ id: "abc:1", kind: "movie", title: "Odd one", poster: "", year: "" }, recentTitle(1)] }),
        shown: quietSnapshot,
        catalog: { details: { "movie:tt1001": 42 } },
      },
      movies,
    );
    const open = async (name: string) => {
      await page.getByRole("button", { name }).click();
      await page.getByRole("dialog").waitFor();
      return page.getByRole("dialog");
    };
    let dialog = await open("Odd one");
    await dialog.getByText("Nothing found.").waitFor();
    expect(await dialog.getByRole("button", { name: "Start watching" }).count()).toBe(0);
    await dialog.getByRole("button", { name: "Close" }).click();
    await dialog.waitFor({ state: "detached" });

    // A reply that is no object has no details either.
    dialog = await open("Old 1 Film · 2001");
    await dialog.getByText("Nothing found.").waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });

    await drive(page, 'fake.failing.movie_details = "The movie catalog answered 404"');
    dialog = await open("Odd one");
    await dialog.getByText("The movie catalog answered 404").waitFor();
    await page.mouse.click(20, 60);
    await dialog.waitFor({ state: "detached" });
    expect(await page.getByRole("alert").count()).toBe(0);
  });

  it("keeps Tab inside the open dialog with the page behind out of reach, and gives the focus back to the title that opened it", async () => {
    const film = (index: number) => ({ id: `tt${1000 + index}`, type: "movie", name: `Film ${index}`, runtime: "100 min", releaseInfo: "2001" });
    const { page } = await openPage(
      {
        settings: settings({ recent: [recentTitle(0), recentTitle(1)] }),
        shown: quietSnapshot,
        catalog: { details: { "movie:tt1000": film(0), "movie:tt1001": film(1) } },
      },
      movies,
    );
    const first = page.getByRole("button", { name: /^Old 0/ });
    const second = page.getByRole("button", { name: /^Old 1/ });
    const insideDialog = () => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));

    await pressOn(first);
    const dialog = page.getByRole("dialog", { name: "Film 0" });
    await dialog.getByRole("button", { name: "Start watching" }).waitFor();
    // Behind the modal dialog nothing is left for a screen reader or the keyboard.
    const tree = await page.context().newCDPSession(page);
    const { nodes } = (await tree.send("Accessibility.getFullAXTree")) as { nodes: { ignored: boolean; role?: { value: string }; name?: { value: string } }[] };
    const reachable = nodes.filter((node) => !node.ignored).map((node) => `${node.role?.value} ${node.name?.value ?? ""}`.trim());
    expect(reachable.filter((node) => node.startsWith("navigation") || node.startsWith("searchbox") || node === "button Home")).toEqual([]);
    expect(reachable).toContain("dialog Film 0");
    expect(await page.getByRole("button", { name: "Home", exact: true }).evaluate((button) => {
      button.focus();
      return button === document.activeElement;
    })).toBe(false);
    // Tab goes round inside it, both ways, however often it is pressed.
    for (let press = 0; press < 9; press += 1) {
      await page.keyboard.press("Tab");
      expect(await insideDialog(), `Tab ${press + 1} went to ${await focusedElement(page)}`).toBe(true);
    }
    await pressOn(dialog.getByRole("button", { name: "Close" }), "Shift+Tab");
    expect(await hasFocus(dialog.getByRole("button", { name: "Start watching" }))).toBe(true);
    await page.keyboard.press("Tab");
    expect(await hasFocus(dialog.getByRole("button", { name: "Close" }))).toBe(true);
    // Shift+Tab as WebKitGTK gives it, by its code alone, goes round the same way.
    await pressShiftTabAsWebKitGtk(page);
    expect(await hasFocus(dialog.getByRole("button", { name: "Start watching" })), `Shift+Tab went to ${await focusedElement(page)}`).toBe(true);
    await page.keyboard.press("Tab");

    // Escape: back on the poster that opened it, and Tab goes on from there in the page.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => hasFocus(first)).toBe(true);
    await page.keyboard.press("Tab");
    expect(await hasFocus(second), `Tab went to ${await focusedElement(page)}`).toBe(true);

    // The close button does the same.
    await page.keyboard.press("Enter");
    const other = page.getByRole("dialog", { name: "Film 1" });
    await other.getByRole("button", { name: "Start watching" }).waitFor();
    await pressOn(other.getByRole("button", { name: "Close" }));
    await other.waitFor({ state: "detached" });
    await expect.poll(() => hasFocus(second)).toBe(true);

    // Once a title is started, the work goes on at its player.
    await pressOn(first);
    await pressOn(dialog.getByRole("button", { name: "Start watching" }));
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => hasFocus(page.locator(".now-watching").getByRole("button", { name: "Pause" }))).toBe(true);
  });

  it("tells a screen reader that the title's details failed", async () => {
    const { page } = await openPage(
      { settings: settings({ recent: [recentTitle(0)] }), shown: quietSnapshot, failing: { movie_details: "The movie catalog answered 500" } },
      movies,
    );
    await page.getByRole("button", { name: /^Old 0/ }).click();
    const dialog = page.getByRole("dialog");
    await expect.poll(() => dialog.getByRole("status").textContent()).toBe("The movie catalog answered 500");
  });

  it("names the title it is about, as its heading, also when its details failed or there are none", async () => {
    const { page } = await openPage(
      {
        settings: settings({ recent: [recentTitle(0), recentTitle(1)] }),
        shown: quietSnapshot,
        failing: { movie_details: "error sending request for url (https://v3-cinemeta.strem.io/meta/movie/tt1000.json)" },
      },
      movies,
    );
    const cases = [
      { title: "Old 0", shown: "error sending request for url (https://v3-cinemeta.strem.io/meta/movie/tt1000.json)", failing: true },
      { title: "Old 1", shown: "Nothing found.", failing: false },
    ];
    for (const entry of cases) {
      if (!entry.failing) await drive(page, "delete fake.failing.movie_details");
      await page.getByRole("button", { name: new RegExp(`^${entry.title}`) }).click();
      const dialog = page.getByRole("dialog", { name: entry.title, exact: true });
      await dialog.getByText(entry.shown).waitFor();
      expect(await dialog.getByRole("heading", { name: entry.title, exact: true }).isVisible(), entry.title).toBe(true);
      expect(await dialog.getAttribute("aria-labelledby"), entry.title).toBe(await dialog.getByRole("heading").getAttribute("id"));
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    }
  });
});

describe("the title dialog's focus", () => {
  it("shows where the focus is as the dialog opens from the keyboard, at 3:1 or more", async () => {
    const { page } = await openPage(
      {
        settings: settings({ recent: [recentTitle(0)] }),
        shown: quietSnapshot,
        catalog: { details: { "movie:tt1000": { id: "tt1000", type: "movie", name: "Film 0", runtime: "100 min", releaseInfo: "2001" } } },
      },
      movies,
    );
    await pressOn(page.getByRole("button", { name: /^Old 0/ }));
    await page.getByRole("dialog", { name: "Film 0" }).getByRole("button", { name: "Start watching" }).waitFor();
    const seen = await page.evaluate(() => {
      const focused = document.activeElement as HTMLElement;
      const style = getComputedStyle(focused);
      return {
        inside: !!focused.closest('[role="dialog"]'),
        visible: focused.matches(":focus-visible"),
        ring: [style.outlineStyle, style.outlineWidth],
        colour: style.outlineColor,
        behind: getComputedStyle(document.querySelector(".dialog")!).backgroundColor,
      };
    });
    expect(seen.inside).toBe(true);
    expect(seen.visible).toBe(true);
    expect(seen.ring).toEqual(["solid", "2px"]);
    expect(contrast(seen.colour, seen.behind), `${seen.colour} on ${seen.behind}`).toBeGreaterThanOrEqual(3);
  });

  it("draws the focus ring of an episode whole inside the scrolling episode list, in every theme", async () => {
    const { page } = await openPage(
      { settings: settings({ recent: [{ ...recentTitle(0), id: "tt22248376", kind: "series" }] }), shown: quietSnapshot, catalog: { details: { "series:tt22248376": frierenDetails() } } },
      movies,
    );
    await page.getByRole("button", { name: /^Old 0/ }).click();
    const list = page.getByRole("dialog").locator(".episode-list");
    await list.getByRole("button").first().waitFor();
    for (const episode of [list.getByRole("button").first(), list.getByRole("button").last()]) {
      const name = await episode.textContent();
      // Reached by the keyboard, as a person who sees the ring reaches it.
      await episode.focus();
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      await expectRingWholeInEveryTheme(episode, name ?? "");
    }
  });
});

describe("now watching", () => {
  const timed = (extra: Record<string, unknown> = {}) => ({
    imdb: "tt22248376",
    kind: "series",
    title: "Frieren",
    line: "S1 E1",
    year: "2023",
    poster: "https://images.example/frieren.jpg",
    length: 1440,
    started: now() - 60,
    pausedAt: 0,
    next: [
      { season: 1, episode: 2, name: "It Didn't Have to Be Magic" },
      { season: 1, episode: 3, name: "" },
    ],
    autoplay: true,
    ...extra,
  });
  const movieRule = { id: "ready-movie", kind: "movie", on: false, name: "Movie or show", exes: [], matches: "", strip: "", home: "site", timerPerPage: true, status: "", appId: "", ready: "movie" };

  it("pauses, resumes, jumps, moves on and stops through the program, and shows its failures in the banner", async () => {
    const { page } = await openPage({ settings: settings({ movie: timed() }), shown: quietSnapshot }, movies);
    const card = page.locator(".now-watching");
    expect(await card.locator(".now-state").textContent()).toBe("Watching now");
    // A minute in when the settings were made; however long the page took to open, the card
    // counts from then by the page's own clock.
    const timing = (await card.locator(".now-timing").textContent())!;
    const pageNow = await page.evaluate(() => Math.floor(Date.now() / 1000));
    expect(timing).toMatch(/^\d+:\d\d \/ 24:00 · then 2 more episodes$/);
    const [minutes, seconds] = timing.split(" ")[0].split(":").map(Number);
    const started = (await fake<{ started: number }>(page, "fake.settings.movie")).started;
    expect(minutes * 60 + seconds).toBeGreaterThanOrEqual(60);
    expect(minutes * 60 + seconds).toBeLessThanOrEqual(pageNow - started);

    await card.getByRole("button", { name: "Pause" }).click();
    await card.getByRole("button", { name: "Resume" }).waitFor();
    expect(await card.locator(".now-state").textContent()).toBe("Paused");
    expect(await fake(page, 'fake.calls.filter((call) => call.name === "movie_control").map((call) => call.args)')).toEqual([{ action: "pause" }]);

    // Three quarters along the bar is three quarters of the length.
    const bar = card.getByRole("slider", { name: "Position" });
    const box = (await bar.boundingBox())!;
    await bar.click({ position: { x: box.width * 0.75, y: box.height / 2 } });
    await until(page, 'fake.count("movie_control") === 2');
    const seek = await fake<{ action: string; seconds: number }>(page, 'fake.calls.filter((call) => call.name === "movie_control")[1].args');
    expect(seek.action).toBe("seek");
    expect(Math.abs(seek.seconds - 1080)).toBeLessThanOrEqual(3);
    await expect.poll(() => card.locator(".now-timing").textContent()).toMatch(/^(17:5\d|18:0\d) \/ 24:00/);

    await card.getByRole("button", { name: "Resume" }).click();
    await card.getByRole("button", { name: "Pause" }).waitFor();
    await card.getByRole("button", { name: "Next episode" }).click();
    await expect.poll(() => card.locator(".now-line").textContent()).toBe("S1 E2 · It Didn't Have to Be Magic");
    expect(await card.locator(".now-timing").textContent()).toMatch(/^0:0\d \/ 24:00 · then 1 more episode$/);

    await drive(page, 'fake.failing.movie_control = "No space left on device (os error 28)"');
    await card.getByRole("button", { name: "Next episode" }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("No space left on device (os error 28)");
    expect(await card.locator(".now-line").textContent()).toBe("S1 E2 · It Didn't Have to Be Magic");

    await card.getByRole("button", { name: "Stop" }).click();
    await card.waitFor({ state: "detached" });
    expect(await fake(page, "fake.settings.movie")).toBe(null);
  });

  it("moves the seek bar as a slider by the arrow keys, Page Up and Page Down, Home and End short of the end, and tells where it is", async () => {
    const at = now();
    const { page } = await openPage(
      { settings: settings({ movie: timed({ started: at - 600, pausedAt: at, next: [] }) }), shown: quietSnapshot, hold: ["movie_control"] },
      movies,
      undefined,
      at * 1000,
    );
    const bar = page.locator(".now-watching").getByRole("slider", { name: "Position" });
    const value = () => bar.evaluate((element) => [element.getAttribute("aria-valuenow"), element.getAttribute("aria-valuetext")]);
    expect(await bar.evaluate((element) => [element.getAttribute("aria-valuemin"), element.getAttribute("aria-valuemax")])).toEqual(["0", "1440"]);
    expect(await value()).toEqual(["600", "10:00 of 24:00"]);
    const seeks = () => fake<number[]>(page, 'fake.calls.filter((call) => call.name === "movie_control").map((call) => call.args.seconds)');

    await bar.focus();
    const steps: [string, number, string][] = [
      ["ArrowRight", 610, "10:10 of 24:00"],
      ["ArrowUp", 620, "10:20 of 24:00"],
      ["PageUp", 920, "15:20 of 24:00"],
      ["ArrowLeft", 910, "15:10 of 24:00"],
      ["ArrowDown", 900, "15:00 of 24:00"],
      ["PageDown", 600, "10:00 of 24:00"],
      // End stops short of the end, which would end the title.
      ["End", 1435, "23:55 of 24:00"],
      ["Home", 0, "0:00 of 24:00"],
    ];
    for (const [key, seconds, text] of steps) {
      await page.keyboard.press(key);
      // Told at once, before the program has answered.
      expect(await value(), key).toEqual([String(seconds), text]);
    }
    expect(await seeks()).toEqual(steps.map(([, seconds]) => seconds));
    // At the start there is nowhere further back to go: nothing is sent.
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Enter");
    expect(await seeks()).toHaveLength(steps.length);

    // The program answers in turn; an older jump's reply does not pull the bar back (looked at
    // once the page has done all it does with the reply: its clock stopped, runFor returns then).
    await stopClock(page);
    await drive(page, 'fake.release("movie_control", [0])');
    await page.clock.runFor(1000);
    expect(await fake(page, "fake.held.length")).toBe(7);
    expect(await value()).toEqual(["0", "0:00 of 24:00"]);
    await drive(page, 'fake.release("movie_control")');
    await page.clock.runFor(1000);
    expect(await fake(page, "fake.settings.movie.started === fake.settings.movie.pausedAt")).toBe(true);
    expect(await value()).toEqual(["0", "0:00 of 24:00"]);
    expect(await page.locator(".now-timing").textContent()).toBe("0:00 / 24:00");
  });

  it("tells the playing bar's place only on a key, a jump or a new episode while it has the focus, and tells each new episode", async () => {
    // The page's clock is Playwright's, running on from now, so that time can be moved on.
    const { page } = await openPage({ settings: settings({ movie: timed() }), shown: quietSnapshot }, movies, undefined, Date.now());
    const card = page.locator(".now-watching");
    const bar = card.getByRole("slider", { name: "Position" });
    const told = () => bar.evaluate((element) => [element.getAttribute("aria-valuenow"), element.getAttribute("aria-valuetext")]);
    const shownTime = async () => (await card.locator(".now-timing").textContent())!.split(" ")[0];
    const changes = card.getByRole("status");
    expect(await description(bar)).toBe("Arrow keys move 10 seconds, Page Up and Page Down 5 minutes; Home goes to the start, End to just before the end.");

    // Without the focus it goes with the clock (nobody is told).
    const unfocused = Number((await told())[0]);
    await page.clock.fastForward(3000);
    await expect.poll(async () => Number((await told())[0])).toBeGreaterThanOrEqual(unfocused + 3);

    // With the focus it stays while the shown time runs on.
    await bar.focus();
    const held = await told();
    expect(held[1]).toBe(`${await shownTime()} of 24:00`);
    await page.clock.fastForward(5000);
    await expect.poll(shownTime).not.toBe(held[1]!.split(" ")[0]);
    expect(await told()).toEqual(held);

    // A key moves it, and it stays there.
    await page.keyboard.press("ArrowRight");
    await until(page, 'fake.count("movie_control") === 1');
    const sent = await fake<number>(page, 'fake.calls.find((call) => call.name === "movie_control").args.seconds');
    expect(Number((await told())[0])).toBe(sent);
    const moved = await told();
    await page.clock.fastForward(3000);
    await expect.poll(shownTime).not.toBe(moved[1]!.split(" ")[0]);
    expect(await told()).toEqual(moved);

    // The program moves on to the next episode by itself: told politely, and the bar's place is
    // that of the new episode.
    await drive(
      page,
      `const movie = fake.settings.movie;
       fake.settings = { ...fake.settings, movie: { ...movie, line: "S1 E2 · It Didn't Have to Be Magic", started: Math.floor(Date.now() / 1000), next: movie.next.slice(1) } };
       fake.emit("settings", fake.settings)`,
    );
    await expect.poll(() => changes.textContent()).toBe("Now watching S1 E2 · It Didn't Have to Be Magic");
    await expect.poll(async () => (await told())[1]).toMatch(/^0:0\d of 24:00$/);
    const episode = await told();
    await page.clock.fastForward(3000);
    expect(await told()).toEqual(episode);

    // "Next episode" is told the same way.
    await card.getByRole("button", { name: "Next episode" }).click();
    await expect.poll(() => changes.textContent()).toBe("Now watching S1 E3");
  });

  it("tells the end of a title that no episode follows by itself, once, as it happens", async () => {
    const start = Date.parse("2026-03-02T10:00:00Z");
    const cases = [
      { what: "the last episode", movie: { line: "S1 E3", next: [] }, told: "Finished: Frieren · S1 E3" },
      { what: "an episode with the next ones not played by themselves", movie: { autoplay: false }, told: "Finished: Frieren · S1 E1" },
      { what: "a film", movie: { kind: "movie", title: "Heat", line: "1995", next: [], autoplay: false }, told: "Finished: Heat · 1995" },
      // The program moves on to the next episode, which is told as it starts.
      { what: "an episode the next one follows", movie: {}, told: null },
    ];
    for (const entry of cases) {
      const movie = timed({ started: start / 1000, ...entry.movie });
      const { page, context } = await openPage({ settings: settings({ movie }), shown: quietSnapshot }, movies, undefined, start);
      const timing = page.locator(".now-timing");
      await timing.waitFor();
      // The page's time stands still unless the test moves it, a minute before the title's end.
      const paused = start + 60_000;
      await page.clock.pauseAt(paused);
      await drive(page, `fake.settings = { ...fake.settings, movie: { ...fake.settings.movie, started: ${paused / 1000 - 1380} } }; fake.emit("settings", fake.settings)`);
      await expect.poll(() => timing.textContent(), entry.what).toMatch(/^23:00 \/ 24:00/);
      await listenToLiveRegions(page);
      const finished = async () => (await toldTexts(page)).filter((text) => text.startsWith("status: Finished"));

      await page.clock.runFor(30_000);
      await expect.poll(() => timing.textContent(), entry.what).toMatch(/^23:3\d \/ 24:00/);
      expect(await finished(), entry.what).toEqual([]);
      await page.clock.runFor(40_000);
      await expect.poll(() => timing.textContent(), entry.what).toMatch(/^24:00 \/ 24:00/);
      if (entry.told) await expect.poll(finished, entry.what).toEqual([`status: ${entry.told}`]);
      // Told once, however long the card stays at the end.
      await page.clock.runFor(20_000);
      expect(await finished(), entry.what).toEqual(entry.told ? [`status: ${entry.told}`] : []);
      await context.close();
    }
  });

  it("keeps the focus on the player when a button takes another's place or goes, and on the search once stopped", async () => {
    const { page } = await openPage({ settings: settings({ movie: timed({ next: [{ season: 1, episode: 2, name: "" }] }) }), shown: quietSnapshot }, movies);
    const card = page.locator(".now-watching");
    await pressOn(card.getByRole("button", { name: "Pause" }));
    await expect.poll(() => hasFocus(card.getByRole("button", { name: "Resume" }))).toBe(true);
    await page.keyboard.press("Enter");
    await expect.poll(() => hasFocus(card.getByRole("button", { name: "Pause" }))).toBe(true);
    // The last episode leaves no "Next episode": the focus goes to the player's first button.
    await pressOn(card.getByRole("button", { name: "Next episode" }));
    await expect.poll(() => card.getByRole("button", { name: "Next episode" }).count()).toBe(0);
    await expect.poll(() => hasFocus(card.getByRole("button", { name: "Pause" })), { message: "the focus is not on Pause" }).toBe(true);
    await pressOn(card.getByRole("button", { name: "Stop" }));
    await card.waitFor({ state: "detached" });
    await expect.poll(() => hasFocus(page.getByRole("searchbox", { name: "Search films and shows" }))).toBe(true);
  });

  it("says the movie rule must be on only while a title is timed, and turns following and the rule on at once", async () => {
    const cases = [
      { name: "rule off", extra: { mode: "follow", movie: timed(), rules: [movieRule] }, banner: true },
      { name: "not following", extra: { mode: "custom", movie: timed(), rules: [{ ...movieRule, on: true }] }, banner: true },
      { name: "nothing timed", extra: { mode: "custom", movie: null, rules: [movieRule] }, banner: false },
      { name: "no movie rule", extra: { mode: "custom", movie: timed(), rules: [] }, banner: false },
      { name: "following with the rule on", extra: { mode: "follow", movie: timed(), rules: [{ ...movieRule, on: true }] }, banner: false },
    ];
    for (const entry of cases) {
      const { page, context } = await openPage({ settings: settings(entry.extra), shown: quietSnapshot }, movies);
      await page.locator("h1").waitFor();
      const banner = page.getByText("This only shows while following with “Movie or show” on.");
      expect(await banner.count(), entry.name).toBe(entry.banner ? 1 : 0);
      if (entry.name === "not following") {
        await page.getByRole("button", { name: "Turn it on" }).click();
        await until(page, 'fake.settings.mode === "follow" && fake.settings.rules[0].on === true');
        expect(await fake(page, 'fake.count("save_settings")')).toBe(1);
        await banner.waitFor({ state: "detached" });
      }
      await context.close();
    }
  });
});

describe("Trakt", () => {
  const device = (code: string, address: string) => ({ device_code: code, user_code: code.toUpperCase(), verification_url: address, interval: 1, expires_in: 600 });
  const polls = (page: import("playwright-core").Page) =>
    fake<string[]>(page, 'fake.calls.filter((call) => call.name === "trakt_login_poll").map((call) => call.args.deviceCode)');

  it("logs in after a cancelled login without the first login's polls going on", async () => {
    const { page } = await openPage(
      {
        settings: settings({ traktId: "", traktSecret: "" }),
        shown: quietSnapshot,
        trakt: {
          devices: [device("first1", "https://trakt.tv/activate"), device("second", "http://trakt.example/activate")],
          answers: { second: ["pending", "done"] },
          watching: { title: "Frieren", line: "S1 E2", year: "2023", poster: null, imdb: null, started: 0, ends: 0 },
        },
      },
      movies,
    );
    await page.clock.install();
    // The page's time moves only as the test moves it: each login waits its 5 s on the page's
    // clock, however long the steps between take here.
    await stopClock(page);
    const login = page.getByRole("button", { name: "Log in to Trakt" });
    await until(page, 'fake.count("trakt_logged_in") === 1');
    expect(await login.isDisabled()).toBe(true);
    await page.getByLabel("Client ID").fill("  my-id ");
    expect(await login.isDisabled()).toBe(true);
    await page.getByLabel("Client Secret").fill("my-secret");
    expect(await page.getByLabel("Client Secret").getAttribute("type")).toBe("password");

    await login.click();
    await page.clock.runFor(100);
    const banner = page.locator(".trakt-code");
    await expect.poll(() => banner.locator(".user-code").textContent()).toBe("FIRST1");
    expect(await fake(page, "[fake.settings.traktId, fake.settings.traktSecret]")).toEqual(["my-id", "my-secret"]);
    expect(await fake(page, 'fake.calls.filter((call) => call.name === "opener.open_url").map((call) => call.args.url)')).toEqual(["https://trakt.tv/activate"]);
    expect(await banner.textContent()).toContain("On trakt.tv enter");

    await banner.getByRole("button", { name: "Cancel" }).click();
    await banner.waitFor({ state: "detached" });
    await login.click();
    await page.clock.runFor(100);
    await expect.poll(() => banner.locator(".user-code").textContent()).toBe("SECOND");
    // An address that is not https is shown, not opened.
    expect(await banner.locator(".trakt-address").textContent()).toBe("http://trakt.example/activate");
    expect(await fake(page, 'fake.count("opener.open_url")')).toBe(1);
    expect(await fake(page, 'fake.count("save_settings")')).toBe(1);

    // The cancelled login's wait ends in one more poll; after it, only the new login polls.
    await page.clock.runFor(5000);
    expect(await polls(page)).toEqual(["first1", "second"]);
    expect(await banner.isVisible()).toBe(true);
    await page.clock.runFor(5000);
    expect(await polls(page)).toEqual(["first1", "second", "second"]);
    await page.getByText("Logged in to Trakt").waitFor();
    await page.getByText("Watching now: Frieren · S1 E2").waitFor();
    await page.clock.runFor(20000);
    expect(await polls(page)).toEqual(["first1", "second", "second"]);

    await page.getByRole("button", { name: "Log out" }).click();
    await page.clock.runFor(100);
    await login.waitFor();
    expect(await fake(page, "fake.trakt.loggedIn")).toBe(false);
  });

  it("waits a second longer after each slow answer and shows a refusal", async () => {
    const { page } = await openPage(
      {
        settings: settings({ traktId: "id", traktSecret: "secret" }),
        shown: quietSnapshot,
        trakt: { devices: [{ ...device("code", "https://trakt.tv/activate"), interval: 5 }], answers: { code: ["slow", "slow", "You said no on Trakt"] } },
      },
      movies,
    );
    await page.clock.install();
    // The page's time moves only in the test's steps, however long each takes here.
    await stopClock(page);
    await page.getByRole("button", { name: "Log in to Trakt" }).click();
    await page.clock.runFor(100);
    await page.locator(".trakt-code").waitFor();
    expect(await fake(page, 'fake.count("save_settings")')).toBe(0);
    // Time runs on in small steps; the fake notes the page's clock at the start and at each poll.
    for (let step = 0; step < 250 && (await fake<number>(page, "fake.trakt.polledAt.length")) < 3; step++) {
      await page.clock.runFor(100);
    }
    const [start] = await fake<number[]>(page, "fake.trakt.startedAt");
    const times = [start, ...(await fake<number[]>(page, "fake.trakt.polledAt"))];
    const waits = times.slice(1).map((time, index) => time - times[index]);
    expect(waits).toHaveLength(3);
    [5000, 6000, 7000].forEach((wanted, index) => {
      expect(waits[index]).toBeGreaterThanOrEqual(wanted - 100);
      expect(waits[index]).toBeLessThan(wanted + 600);
    });
    await expect.poll(() => page.locator(".trakt-card .error-text").textContent()).toBe("You said no on Trakt");
    expect(await page.locator(".trakt-code").count()).toBe(0);
  });

  it("shows a failing start and a logged-in user with nothing playing", async () => {
    const { page } = await openPage(
      { settings: settings({ traktId: "id", traktSecret: "secret" }), shown: quietSnapshot, failing: { trakt_login_start: "Trakt answered 401 — check the Client ID" } },
      movies,
    );
    await page.getByRole("button", { name: "Log in to Trakt" }).click();
    await expect.poll(() => page.locator(".trakt-card .error-text").textContent()).toBe("Trakt answered 401 — check the Client ID");
    expect(await page.getByRole("button", { name: "Log in to Trakt" }).isEnabled()).toBe(true);

    const other = await openPage({ settings: settings(), shown: quietSnapshot, trakt: { loggedIn: true } }, movies);
    await other.page.getByText("Not watching anything right now.").waitFor();
    await drive(other.page, 'fake.failing.trakt_logout = "Permission denied (os error 13)"');
    await other.page.getByRole("button", { name: "Log out" }).click();
    await expect.poll(() => other.page.getByRole("alert").textContent()).toBe("Permission denied (os error 13)");
    expect(await other.page.getByText("Logged in to Trakt").count()).toBe(1);
  });

  it("tells a login that cannot reach Trakt in the person's words, in a region that describes the login button", async () => {
    const unreachable = "error sending request for url (https://api.trakt.tv/oauth/device/code)";
    const cases = [
      { lang: "en", step: "start", login: "Log in to Trakt", told: "Couldn't reach Trakt. Check your connection and try again." },
      { lang: "sr", step: "start", login: "Prijavi se na Trakt", told: "Ne mogu da dođem do Trakta. Proveri vezu i pokušaj ponovo." },
      { lang: "en", step: "poll", login: "Log in to Trakt", told: "Couldn't reach Trakt. Check your connection and try again." },
    ];
    for (const entry of cases) {
      const { page, context } = await openPage(
        {
          settings: settings({ traktId: "id", traktSecret: "secret", lang: entry.lang }),
          shown: quietSnapshot,
          trakt: { devices: [{ ...device("code", "https://trakt.tv/activate"), interval: 5 }] },
          failing: { [`trakt_login_${entry.step}`]: unreachable },
        },
        movies,
      );
      await page.clock.install();
      const login = page.getByRole("button", { name: entry.login, exact: true });
      await login.waitFor();
      await listenToLiveRegions(page);
      await pressOn(login);
      if (entry.step === "poll") {
        await page.locator(".trakt-code").waitFor();
        await page.clock.fastForward(5000);
      }
      await expect.poll(() => toldTexts(page), `${entry.lang} ${entry.step}`).toContain(`status: ${entry.told}`);
      expect(await description(login)).toBe(entry.told);
      expect(await describedByLiveRegion(login)).toBe(false);
      await expect.poll(() => hasFocus(login), await focusedElement(page)).toBe(true);
      expect(await page.locator("body").innerText()).not.toContain("error sending request");
      await context.close();
    }
  });
});
