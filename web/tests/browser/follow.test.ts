import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { expectRingWholeInEveryTheme } from "./focus-ring";
import {
  description,
  drive,
  fake,
  hasFocus,
  listenToLiveRegions,
  openPage,
  pressOn,
  quietSnapshot,
  settings,
  stopClock,
  toldTexts,
  until,
  useBrowser,
} from "./harness";

useBrowser();

function rule(id: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    kind: "app",
    on: true,
    name: id,
    exes: [],
    matches: "",
    strip: "",
    home: "site",
    timerPerPage: true,
    status: "",
    appId: "",
    ready: "",
    ...extra,
  };
}

const abcd = ["Alpha", "Bravo", "Charlie", "Delta"].map((name) => rule(`rule-${name.toLowerCase()}`, { name, exes: [`${name.toLowerCase()}.exe`] }));

const follow = (extra: Record<string, unknown> = {}) => settings({ mode: "follow", rules: abcd, ...extra });

const rowOf = (page: Page, name: string) =>
  page.locator(".rule-row", { has: page.locator(".rule-name", { hasText: new RegExp(`^${name.replace(/[()]/g, "\\$&")}$`) }) });
const shownNames = (page: Page) => page.locator(".rule-row .rule-name").allTextContents();
const storedNames = (page: Page) => fake<string[]>(page, "fake.settings.rules.map((rule) => rule.name)");
const editorField = (page: Page, label: string) => page.locator(`.rule-editor .field:has(.field-label:text-is("${label}"))`);

async function centre(page: Page, name: string): Promise<{ x: number; y: number }> {
  const box = (await rowOf(page, name).locator(".rule-open").boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Presses on the row of `name` and starts dragging it (past the few pixels a click may wander).
async function pressAndLift(page: Page, name: string): Promise<void> {
  const start = await centre(page, name);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x, start.y - 8, { steps: 2 });
}

// Drags the held row on to the row of `name` as it is now.
async function dragOnto(page: Page, name: string): Promise<void> {
  const target = await centre(page, name);
  await page.mouse.move(target.x, target.y, { steps: 6 });
}

describe("the list", () => {
  it("sums each rule up, marks the live one, dims the ones turned off and names missing statuses", async () => {
    const rules = [
      rule("rule-code", { name: "Coding", exes: ["code.exe", "obs64.exe"], matches: "project", status: "mine-one" }),
      rule("rule-site", { kind: "site", name: "", matches: "YouTube", status: "mine-gone" }),
      rule("rule-media", { kind: "media", name: "Music", on: false }),
      rule("rule-league", { kind: "league", name: "League of Legends" }),
    ];
    const { page } = await openPage(
      { settings: settings({ mode: "follow", rules }), shown: { ...quietSnapshot, showing: "x", rule: "rule-code" } },
      { page: "follow" },
    );
    await page.locator(".rule-row").first().waitFor();
    expect(await page.locator("h1").textContent()).toBe("Follow list");
    expect(await page.getByRole("button", { name: "Turn following on" }).count()).toBe(0);
    expect(await shownNames(page)).toEqual(["Coding", "Website", "Music", "League of Legends"]);
    expect(await page.locator(".rule-summary").allTextContents()).toEqual([
      "code.exe, obs64.exe · window has “project” → Coding",
      "tab title has “YouTube” → missing status",
      "anything playing",
      "lobby, queue, champ select, in game",
    ]);
    expect(await rowOf(page, "Coding").getAttribute("class")).toContain("live");
    expect(await rowOf(page, "Coding").locator(".badge").textContent()).toBe("Showing now");
    expect(await page.locator(".rule-row .badge").count()).toBe(1);
    expect(await rowOf(page, "Music").getAttribute("class")).toContain("off");
    expect(await page.getByRole("switch", { name: "Music" }).getAttribute("aria-checked")).toBe("false");
    expect(await page.getByRole("button", { name: "Move Coding up", exact: true }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Move Coding down", exact: true }).isDisabled()).toBe(false);
    expect(await page.getByRole("button", { name: "Move League of Legends down", exact: true }).isDisabled()).toBe(true);
    // A rule without a name is moved under its kind's label.
    expect(await page.getByRole("button", { name: "Move Website up", exact: true }).count()).toBe(1);

    // The switch saves at once; so does the menu's turn on.
    await page.getByRole("switch", { name: "Coding", exact: true }).click();
    await until(page, "fake.settings.rules[0].on === false");
    await rowOf(page, "Music").locator(".rule-head").click({ button: "right" });
    expect(await page.getByRole("menuitem").allTextContents()).toEqual(["Edit", "Turn on", "Move to top", "Move to bottom", "Remove from list"]);
    await page.getByRole("menuitem", { name: "Turn on" }).click();
    await until(page, "fake.settings.rules[2].on === true");

    // A rule whose status is gone offers no way to edit it.
    await rowOf(page, "Website").locator(".rule-open").click();
    expect(await page.getByRole("button", { name: "Edit this status" }).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Make a new status for it" }).count()).toBe(1);
  });

  it("filters by kind and search, hides the grips meanwhile, and moves by one place in the whole list", async () => {
    const rules = [
      rule("rule-s1", { kind: "site", name: "Anime", matches: "Crunchyroll" }),
      rule("rule-a1", { name: "Editor", exes: ["code.exe"] }),
      rule("rule-s2", { kind: "site", name: "Videos", matches: "YouTube" }),
    ];
    const { page } = await openPage({ settings: follow({ rules }), shown: quietSnapshot }, { page: "follow" }, undefined, Date.now());
    await page.locator(".rule-row").first().waitFor();
    expect(await page.locator(".grip").count()).toBe(3);

    const filter = page.getByRole("combobox", { name: "Type", exact: true });
    await filter.click();
    expect(await page.getByRole("option").allTextContents()).toEqual(["Everything", "Movie / show", "League", "Trakt", "App / game", "Website", "Now playing"]);
    await page.getByRole("option", { name: "Website" }).click();
    expect(await shownNames(page)).toEqual(["Anime", "Videos"]);
    expect(await page.locator(".grip").count()).toBe(0);

    // Down on the first shown rule moves it past the hidden one.
    await rowOf(page, "Anime").getByRole("button", { name: "Move Anime down", exact: true }).click();
    await until(page, 'fake.settings.rules.map((rule) => rule.id).join() === "rule-a1,rule-s1,rule-s2"');
    expect(await shownNames(page)).toEqual(["Anime", "Videos"]);

    // No drag while a filter is on (nor a save, once the page has done all it does after the
    // drop: its clock stopped, runFor returns then).
    const saves = await fake<number>(page, 'fake.count("save_settings")');
    await stopClock(page);
    await pressAndLift(page, "Videos");
    await dragOnto(page, "Anime");
    await page.mouse.up();
    await page.clock.runFor(1000);
    expect(await fake(page, 'fake.count("save_settings")')).toBe(saves);
    expect(await shownNames(page)).toEqual(["Anime", "Videos"]);
    await page.clock.resume();

    await filter.click();
    await page.getByRole("option", { name: "Everything" }).click();
    const search = page.getByRole("searchbox", { name: "Search" });
    for (const [text, expected] of [
      ["  CODE.exe ", ["Editor"]],
      ["tube", ["Videos"]],
      ["anime", ["Anime"]],
      ["rule-s1", []],
    ] as const) {
      await search.fill(text);
      expect(await shownNames(page), text).toEqual(expected);
    }
    expect(await page.locator(".nothing-here").textContent()).toBe("Nothing here.");
    await search.fill("");
    expect(await page.locator(".grip").count()).toBe(3);
  });

  it("turns following on, moves to the top and bottom, and removes only on the confirming click", async () => {
    const { page } = await openPage({ settings: follow({ mode: "custom" }), shown: quietSnapshot }, { page: "follow" });
    await page.getByRole("button", { name: "Turn following on" }).click();
    await until(page, 'fake.settings.mode === "follow"');
    expect(await page.getByRole("button", { name: "Turn following on" }).count()).toBe(0);

    const menu = async (name: string, item: string) => {
      await rowOf(page, name).locator(".rule-head").click({ button: "right" });
      await page.getByRole("menuitem", { name: item }).click();
    };
    await rowOf(page, "Alpha").locator(".rule-head").click({ button: "right" });
    expect(await page.getByRole("menuitem", { name: "Move to top" }).isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    await menu("Charlie", "Move to top");
    await until(page, 'fake.settings.rules[0].name === "Charlie"');
    await menu("Alpha", "Move to bottom");
    await until(page, 'fake.settings.rules[3].name === "Alpha"');
    expect(await shownNames(page)).toEqual(["Charlie", "Bravo", "Delta", "Alpha"]);

    await rowOf(page, "Bravo").locator(".rule-open").click();
    await rowOf(page, "Bravo").locator(".rule-head").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Remove from list" }).click();
    expect(await page.getByRole("menuitem", { name: "Click again to remove" }).count()).toBe(1);
    expect(await fake(page, "fake.settings.rules.length")).toBe(4);
    await page.getByRole("menuitem", { name: "Click again to remove" }).click();
    await until(page, "fake.settings.rules.length === 3");
    expect(await page.locator(".rule-editor").count()).toBe(0);

    // The editor's own button removes at once.
    await rowOf(page, "Delta").locator(".rule-open").click();
    await page.locator(".rule-editor").getByRole("button", { name: "Remove from list" }).click();
    await until(page, "fake.settings.rules.length === 2");
    expect(await shownNames(page)).toEqual(["Charlie", "Alpha"]);
  });

  it("hands the settings that Restore ready-made gives back to the page as they are, without saving them again", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" });
    await page.getByRole("button", { name: "Restore ready-made" }).click();
    await rowOf(page, "VLC").waitFor();
    expect(await page.getByRole("button", { name: "Restore ready-made" }).getAttribute("title")).toBe("Adds back ready-made ones you deleted");
    expect(await fake(page, '[fake.count("restore_ready_made"), fake.count("save_settings")]')).toEqual([1, 0]);
    expect(await storedNames(page)).toEqual(["Alpha", "Bravo", "Charlie", "Delta", "VLC"]);

    await drive(page, 'fake.failing.restore_ready_made = "Permission denied (os error 13)"');
    await page.getByRole("button", { name: "Restore ready-made" }).click();
    await page.getByText("Permission denied (os error 13)").waitFor();
    expect(await fake(page, 'fake.count("save_settings")')).toBe(0);
  });
});

describe("the list by keyboard", () => {
  it("keeps the focus on a row's other arrow when it reaches the top or bottom, and on a moved row", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" });
    const up = page.getByRole("button", { name: "Move Charlie up", exact: true });
    await pressOn(up);
    await until(page, 'fake.settings.rules[1].name === "Charlie"');
    await expect.poll(() => hasFocus(up)).toBe(true);
    await page.keyboard.press("Enter");
    await until(page, 'fake.settings.rules[0].name === "Charlie"');
    // At the top "Up" turns off: the focus is on its "Down", never on nothing.
    expect(await up.isDisabled()).toBe(true);
    await expect.poll(() => hasFocus(page.getByRole("button", { name: "Move Charlie down", exact: true }))).toBe(true);

    const down = page.getByRole("button", { name: "Move Bravo down", exact: true });
    await pressOn(down);
    await until(page, 'fake.settings.rules[3].name === "Bravo"');
    await expect.poll(() => hasFocus(page.getByRole("button", { name: "Move Bravo up", exact: true }))).toBe(true);

    // Moved from its menu, the row keeps the focus in its new place.
    const delta = rowOf(page, "Delta").locator(".rule-open");
    await pressOn(delta, "Shift+F10");
    await pressOn(page.getByRole("menuitem", { name: "Move to top" }));
    await until(page, 'fake.settings.rules[0].name === "Delta"');
    await expect.poll(() => hasFocus(delta)).toBe(true);
  });

  it("puts the focus on the neighbouring row after a removal, and on Add when no row is left", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" });
    const removeByMenu = async (name: string) => {
      await pressOn(rowOf(page, name).locator(".rule-open"), "Shift+F10");
      await pressOn(page.getByRole("menuitem", { name: "Remove from list" }));
      await page.keyboard.press("Enter");
      await rowOf(page, name).waitFor({ state: "detached" });
    };
    await removeByMenu("Bravo");
    await expect.poll(() => hasFocus(rowOf(page, "Charlie").locator(".rule-open"))).toBe(true);
    // The last row hands the focus to the one before it.
    await removeByMenu("Delta");
    await expect.poll(() => hasFocus(rowOf(page, "Charlie").locator(".rule-open"))).toBe(true);
    // The editor's own button too.
    await page.keyboard.press("Enter");
    await pressOn(page.locator(".rule-editor").getByRole("button", { name: "Remove from list" }));
    await rowOf(page, "Charlie").waitFor({ state: "detached" });
    await expect.poll(() => hasFocus(rowOf(page, "Alpha").locator(".rule-open"))).toBe(true);
    await removeByMenu("Alpha");
    await expect.poll(() => hasFocus(page.getByRole("button", { name: "Add", exact: true }))).toBe(true);
  });

  it("closes the add panel on Escape back to Add, and opens a rule typed in by hand at its name", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" });
    const add = page.getByRole("button", { name: "Add", exact: true });
    await pressOn(add);
    const panel = page.locator(".add-panel");
    const typeIn = panel.getByRole("button", { name: "Type it in myself (website)", exact: true });
    await pressOn(typeIn, "Escape");
    await panel.waitFor({ state: "detached" });
    expect(await hasFocus(add)).toBe(true);
    expect(await add.getAttribute("aria-expanded")).toBe("false");

    await page.keyboard.press("Enter");
    await pressOn(panel.getByRole("button", { name: "Close" }));
    await panel.waitFor({ state: "detached" });
    expect(await hasFocus(add)).toBe(true);

    await page.keyboard.press("Enter");
    await pressOn(panel.getByRole("button", { name: "Type it in myself (app or game)", exact: true }));
    await until(page, "fake.settings.rules.length === 5");
    const name = editorField(page, "Name").locator("input");
    await expect.poll(() => hasFocus(name)).toBe(true);
    expect(await name.inputValue()).toBe("New app");
  });
});

describe("dragging", () => {
  it("reorders live while dragging, with one save per row passed, and the drop opens nothing", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" }, undefined, Date.now());
    await page.locator(".rule-row").first().waitFor();
    await pressAndLift(page, "Delta");
    await expect.poll(() => rowOf(page, "Delta").getAttribute("class")).toContain("dragging");
    expect(await fake(page, 'fake.count("save_settings")')).toBe(0);
    await dragOnto(page, "Charlie");
    await expect.poll(() => shownNames(page)).toEqual(["Alpha", "Bravo", "Delta", "Charlie"]);
    await until(page, 'fake.count("save_settings") === 1');
    await dragOnto(page, "Alpha");
    // Passing Bravo on the way is a step of its own.
    await expect.poll(() => shownNames(page)).toEqual(["Delta", "Alpha", "Bravo", "Charlie"]);
    await until(page, 'fake.count("save_settings") === 3');
    expect(await fake(page, 'fake.calls.filter((call) => call.name === "save_settings").map((call) => call.args.settings.rules.map((rule) => rule.name[0]).join(""))')).toEqual([
      "ABDC",
      "ADBC",
      "DABC",
    ]);
    // Back down one place, over the row it just passed.
    await dragOnto(page, "Alpha");
    await page.mouse.up();
    await until(page, 'fake.count("save_settings") === 4');
    expect(await storedNames(page)).toEqual(["Alpha", "Delta", "Bravo", "Charlie"]);
    expect(await page.locator(".rule-row.dragging").count()).toBe(0);
    expect(await page.locator(".rule-editor").count()).toBe(0);

    // A press without moving is a click: it opens the editor, whose row then does not drag.
    await rowOf(page, "Delta").locator(".rule-open").click();
    expect(await rowOf(page, "Delta").locator(".rule-editor").count()).toBe(1);
    await stopClock(page);
    await pressAndLift(page, "Delta");
    await dragOnto(page, "Alpha");
    await page.mouse.up();
    await page.clock.runFor(1000);
    expect(await fake(page, 'fake.count("save_settings")')).toBe(4);
  });

  it("moves the held rule by its id when new settings and late replies arrive in the middle of a drag", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot, hold: ["save_settings"] }, { page: "follow" }, undefined, Date.now());
    await page.locator(".rule-row").first().waitFor();
    await pressAndLift(page, "Delta");
    await dragOnto(page, "Charlie");
    await until(page, "fake.held.length === 1");
    await drive(page, 'fake.release("save_settings")');
    // A change made elsewhere (a rule put first) reaches the page while the drag goes on.
    await drive(page, `fake.settings = { ...fake.settings, rules: [${JSON.stringify(rule("rule-new", { name: "Echo" }))}, ...fake.settings.rules] }; fake.emit("settings", fake.settings)`);
    await expect.poll(() => shownNames(page)).toEqual(["Echo", "Alpha", "Bravo", "Delta", "Charlie"]);
    await dragOnto(page, "Bravo");
    await expect.poll(() => shownNames(page)).toEqual(["Echo", "Alpha", "Delta", "Bravo", "Charlie"]);
    await dragOnto(page, "Alpha");
    await expect.poll(() => shownNames(page)).toEqual(["Echo", "Delta", "Alpha", "Bravo", "Charlie"]);
    await page.mouse.up();
    // Replies come back after the drop; only the last one counts.
    await until(page, "fake.held.length === 2");
    await stopClock(page);
    await drive(page, 'fake.release("save_settings")');
    // All the page does with the replies, before runFor returns.
    await page.clock.runFor(1000);
    expect(await fake(page, "fake.held.length")).toBe(0);
    expect(await storedNames(page)).toEqual(["Echo", "Delta", "Alpha", "Bravo", "Charlie"]);
    expect(await shownNames(page)).toEqual(["Echo", "Delta", "Alpha", "Bravo", "Charlie"]);
  });
});

describe("the rule editor", () => {
  it("shows the fields, hints and texts of each kind", async () => {
    const kinds = ["app", "site", "media", "league", "movie", "trakt"];
    const rules = kinds.map((kind) => rule(`rule-${kind}`, { kind, name: `The ${kind}` }));
    const { page } = await openPage({ settings: follow({ rules }), shown: quietSnapshot }, { page: "follow" });
    const cases: { kind: string; labels: string[]; hints: string[]; note?: string; none: string }[] = [
      {
        kind: "app",
        labels: ["Name", "Shows as Discord app", "Programs", "Only when a window's title has (optional)", "Status it shows"],
        hints: [
          "Comma-separated, as in Task Manager's Details tab (e.g. valorant-win64-shipping.exe)",
          "For programs many apps share, like javaw.exe for Minecraft.",
        ],
        none: "Automatic",
      },
      {
        kind: "site",
        labels: ["Name", "Shows as Discord app", "When a tab's title has", "Cut out of {title}", "On the site's home page (no {title})", "Timer", "Status it shows"],
        hints: [
          "Read from the browser window's title (tab in front). Private windows are skipped.",
          "Comma-separated bits to remove, e.g. “Watch ” or “ | Official Site”.",
        ],
        none: "Automatic",
      },
      {
        kind: "media",
        labels: ["Name", "Shows as Discord app", "Playing in (optional)", "Status it shows"],
        hints: ["Part of the app's name, e.g. VLC, mpv, Spotify. Empty: anything playing."],
        none: "Automatic",
      },
      {
        kind: "league",
        labels: ["Name", "Shows as Discord app", "Status it shows"],
        hints: ["League's own app is used unless you pick one."],
        note: "The League lines, rank, KDA and buttons are set on the League page. Link a status below only to replace them completely.",
        none: "League's own (League page)",
      },
      {
        kind: "movie",
        labels: ["Name", "Shows as Discord app", "Status it shows"],
        hints: [],
        note: "Start something on the Movies & shows page. Without a status it shows the title, episode, poster and a progress bar.",
        none: "Automatic",
      },
      {
        kind: "trakt",
        labels: ["Name", "Shows as Discord app", "Status it shows"],
        hints: [],
        note: "Connect Trakt on the Movies & shows page. Without a status it shows the title, episode, poster and a progress bar.",
        none: "Automatic",
      },
    ];
    for (const entry of cases) {
      await rowOf(page, `The ${entry.kind}`).locator(".rule-open").click();
      const editor = page.locator(".rule-editor");
      expect(await editor.locator(".field-label").allTextContents(), entry.kind).toEqual(entry.labels);
      expect(await editor.locator(".hint").allTextContents(), entry.kind).toEqual(entry.hints);
      expect(await editor.locator(".rule-note").allTextContents(), entry.kind).toEqual(entry.note ? [entry.note] : []);
      expect(await editorField(page, "Status it shows").getByRole("combobox").textContent(), entry.kind).toBe(entry.none);
      expect(await editorField(page, "Shows as Discord app").getByRole("combobox").textContent(), entry.kind).toBe("Default (Chill Zone)");
      expect(await editorField(page, "Name").locator("input").inputValue()).toBe(`The ${entry.kind}`);
    }
    // One editor at a time; the links open their pages.
    expect(await page.locator(".rule-editor").count()).toBe(1);
    await page.locator(".rule-editor").getByRole("button", { name: "Movies & shows page", exact: true }).click();
    await page.locator('.page[data-page="movies"]').waitFor({ state: "attached" });
    await page.getByRole("button", { name: "Follow list" }).click();
    await rowOf(page, "The league").locator(".rule-open").click();
    await page.locator(".rule-editor").getByRole("button", { name: "League page", exact: true }).click();
    await page.locator('.page[data-page="league"]').waitFor({ state: "attached" });
    expect(await fake(page, 'fake.count("save_settings")')).toBe(0);
  });

  it("saves an app rule 400 ms after the last change, its programs cleaned while the field keeps the typing", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" }, undefined, Date.now());
    await rowOf(page, "Alpha").locator(".rule-open").click();
    const programs = editorField(page, "Programs").locator("input");
    expect(await programs.inputValue()).toBe("alpha.exe");
    // The page's time moves only as the test moves it from here, however long the typing takes.
    await stopClock(page);
    await programs.fill("Code.exe , , OBS64.EXE");
    await page.clock.runFor(300);
    await editorField(page, "Only when a window's title has (optional)").locator("input").fill("project");
    // Both edits go in one save, no sooner than 400 ms after the last.
    await page.clock.runFor(399);
    expect(await fake(page, 'fake.count("save_settings")')).toBe(0);
    await page.clock.runFor(601);
    expect(await fake(page, 'fake.count("save_settings")')).toBe(1);
    expect(await fake(page, "fake.settings.rules[0]")).toMatchObject({ exes: ["code.exe", "obs64.exe"], matches: "project", on: true });
    expect(await programs.inputValue()).toBe("Code.exe , , OBS64.EXE");
    expect(await rowOf(page, "Alpha").locator(".rule-summary").textContent()).toBe("code.exe, obs64.exe · window has “project”");

    // Switched off from the row while the editor is open: a later edit keeps it off.
    await page.getByRole("switch", { name: "Alpha" }).click();
    await page.clock.runFor(1000);
    expect(await fake(page, "fake.settings.rules[0].on")).toBe(false);
    await editorField(page, "Name").locator("input").fill("Alpha renamed");
    await page.clock.runFor(1000);
    expect(await fake(page, "fake.settings.rules[0]")).toMatchObject({ name: "Alpha renamed", on: false });

    // An edit still waiting when the editor closes is sent as it closes.
    await editorField(page, "Name").locator("input").fill("Closed quickly");
    await rowOf(page, "Alpha renamed").locator(".rule-open").click();
    expect(await fake(page, "fake.calls.at(-1).args.settings.rules[0].name")).toBe("Closed quickly");
    await page.clock.runFor(1000);
    expect(await fake(page, "fake.settings.rules[0].name")).toBe("Closed quickly");
  });

  it("edits a site rule's home page and timer choices", async () => {
    const site = rule("rule-site", { kind: "site", name: "YouTube", matches: "YouTube", home: "" });
    const { page } = await openPage({ settings: follow({ rules: [site] }), shown: quietSnapshot }, { page: "follow" });
    await rowOf(page, "YouTube").locator(".rule-open").click();
    const home = editorField(page, "On the site's home page (no {title})").getByRole("combobox");
    expect(await home.textContent()).toBe("Show just “On YouTube”");
    await home.click();
    expect(await page.getByRole("option").allTextContents()).toEqual(["Show just “On YouTube”", "Show the status anyway", "Skip to the next on the list"]);
    await page.getByRole("option", { name: "Skip to the next on the list" }).click();
    const timer = editorField(page, "Timer").getByRole("combobox");
    expect(await timer.textContent()).toBe("Restarts on each page");
    await timer.click();
    expect(await page.getByRole("option").allTextContents()).toEqual(["Restarts on each pageTime on this video", "Time on the site"]);
    await page.getByRole("option", { name: "Time on the site" }).click();
    await editorField(page, "Name").locator("input").fill("");
    expect(await editorField(page, "Name").locator("input").getAttribute("placeholder")).toBe("Website");
    await until(page, 'fake.settings.rules[0].home === "skip" && fake.settings.rules[0].timerPerPage === false && fake.settings.rules[0].name === ""');
    await home.click();
    expect(await page.getByRole("option").first().textContent()).toBe("Show just “On the site”");
  });

  it("links a status, edits it below with the rule's fill-ins, makes a new one and duplicates it", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" }, undefined, Date.now());
    await rowOf(page, "Bravo").locator(".rule-open").click();
    await editorField(page, "Status it shows").getByRole("combobox").click();
    await page.getByRole("option", { name: /Coding/ }).click();
    await until(page, 'fake.settings.rules[1].status === "mine-one"');
    expect(await rowOf(page, "Bravo").locator(".rule-summary").textContent()).toBe("bravo.exe → Coding");

    await page.getByRole("button", { name: "Edit this status" }).click();
    const statusEditor = page.locator(".rule-editor .status-editor");
    expect(await statusEditor.locator(".chip").allTextContents()).toEqual(["{app}", "{window}"]);
    expect(await statusEditor.getByRole("button", { name: "Show now" }).count()).toBe(0);
    expect(await statusEditor.getByRole("button", { name: "Delete" }).count()).toBe(0);
    // A rule edit and a status edit close together: the last change carries both (close
    // together on the page's clock, stopped meanwhile, however long the typing takes).
    await stopClock(page);
    await editorField(page, "Name").first().locator("input").fill("Bravo editor");
    await statusEditor.locator('.field:has(.field-label:text-is("First line")) input').fill("Using {app} hard");
    await page.clock.runFor(1000);
    const lastSaved = 'fake.calls.filter((call) => call.name === "save_settings").at(-1).args.settings';
    expect(await fake(page, `[${lastSaved}.statuses[0].details, ${lastSaved}.rules[1].name]`)).toEqual(["Using {app} hard", "Bravo editor"]);
    expect(await fake(page, "[fake.settings.statuses[0].details, fake.settings.rules[1].name]")).toEqual(["Using {app} hard", "Bravo editor"]);
    await page.clock.resume();
    expect(await page.getByRole("button", { name: "Close status" }).count()).toBe(1);

    await statusEditor.getByRole("button", { name: "Duplicate" }).click();
    await until(page, "fake.settings.statuses.length === 4");
    const copy = await fake<{ id: string; name: string; group: string }>(page, "fake.settings.statuses[0]");
    expect(copy).toMatchObject({ name: "Coding (copy)", group: "" });
    expect(await fake(page, "fake.settings.rules[1].status")).toBe(copy.id);
    expect(await statusEditor.locator("input.name-input").inputValue()).toBe("Coding (copy)");

    await page.getByRole("button", { name: "Make a new status for it" }).click();
    await until(page, "fake.settings.statuses.length === 5");
    const made = await fake<Record<string, unknown>>(page, "fake.settings.statuses[0]");
    expect(made).toMatchObject({ name: "Bravo editor", kind: "playing", title: "Bravo editor", details: "Using {app}" });
    expect(await fake(page, "fake.settings.rules[1].status")).toBe(made.id);
    expect(await statusEditor.locator("input.name-input").inputValue()).toBe("Bravo editor");

    // The menu's "Edit its status" opens it on My statuses.
    await rowOf(page, "Bravo editor").locator(".rule-head").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Edit its status" }).click();
    await expect.poll(() => page.locator("h1").textContent()).toBe("My statuses");
    expect(await page.locator(".status-entry.selected .entry-name").textContent()).toBe("Bravo editor");
  });

  it("previews the cut tab title 300 ms after typing stops, keeping only the answer for the latest text", async () => {
    const site = rule("rule-site", { kind: "site", name: "Videos", matches: "YouTube" });
    const { page } = await openPage(
      { settings: follow({ rules: [site] }), shown: quietSnapshot, siteTitles: { YouTube: "Frieren - Episode 5", Crunchyroll: "" }, hold: ["site_title"] },
      { page: "follow" },
      undefined,
      Date.now(),
    );
    const line = page.locator(".site-preview");
    const opener = rowOf(page, "Videos").locator(".rule-open");
    await opener.waitFor();
    // From here the page's time moves only as the test moves it: every question it asks, and
    // every answer it gets, has been dealt with when runFor returns.
    await stopClock(page);
    await opener.click();
    await page.clock.runFor(299);
    expect(await fake(page, 'fake.count("site_title")')).toBe(0);
    await page.clock.runFor(1);
    expect(await fake(page, "fake.held.length")).toBe(1);
    expect(await line.textContent()).toBe("");
    await drive(page, 'fake.holding.delete("site_title"); fake.release("site_title")');
    await expect.poll(() => line.textContent()).toBe("Right now {title} is “Frieren - Episode 5”.");
    expect(await fake(page, 'fake.calls.filter((call) => call.name === "site_title").map((call) => call.args)')).toEqual([
      { matches: "YouTube", strip: "" },
    ]);

    // Typing asks once per pause in the typing, for the text at that pause, not once per key.
    const strip = editorField(page, "Cut out of {title}").locator("input");
    await strip.click();
    await page.keyboard.type(" - Epi");
    await page.clock.runFor(400);
    await page.keyboard.type("sode 5");
    await page.clock.runFor(400);
    expect(await line.textContent()).toBe("Right now {title} is “Frieren”.");
    expect(await fake(page, 'fake.calls.filter((call) => call.name === "site_title").slice(1).map((call) => call.args)')).toEqual([
      { matches: "YouTube", strip: " - Epi" },
      { matches: "YouTube", strip: " - Episode 5" },
    ]);

    // Two slow answers come back in the wrong order: the older one is dropped.
    await drive(page, 'fake.holding.add("site_title")');
    const matches = editorField(page, "When a tab's title has").locator("input");
    await matches.fill("Netflix");
    await page.clock.runFor(300);
    expect(await fake(page, "fake.held.length")).toBe(1);
    await matches.fill("Crunchyroll");
    await page.clock.runFor(300);
    expect(await fake(page, "fake.held.length")).toBe(2);
    await drive(page, 'fake.release("site_title", [1])');
    await expect.poll(() => line.textContent()).toBe("Right now: the home page.");
    await drive(page, 'fake.release("site_title")');
    await page.clock.runFor(400);
    expect(await line.textContent()).toBe("Right now: the home page.");

    // An answer for a text that has changed since is dropped even with no newer answer yet;
    // a failure leaves the line as it was.
    await matches.fill("Netflix");
    await page.clock.runFor(300);
    expect(await fake(page, "fake.held.length")).toBe(1);
    await matches.fill("Netflix!");
    await drive(page, 'fake.release("site_title")');
    await page.clock.runFor(300);
    expect(await fake(page, "fake.held.length")).toBe(1);
    expect(await line.textContent()).toBe("Right now: the home page.");
    await drive(page, 'fake.failing.site_title = "broken"; fake.release("site_title")');
    await page.clock.runFor(400);
    expect(await line.textContent()).toBe("Right now: the home page.");
    await drive(page, 'fake.holding.delete("site_title"); delete fake.failing.site_title');
    await page.clock.resume();
    await matches.fill("Netflix");
    await expect.poll(() => line.textContent()).toBe("No open tab matches right now.");
  });
});

describe("adding", () => {
  const openApps = [
    { exe: "code.exe", name: "Code", title: "main.ts - Code" },
    { exe: "obs64.exe", name: "OBS", title: "OBS 30" },
  ];
  const openTabs = [{ browser: "Google Chrome", title: "Frieren - YouTube", site: "YouTube" }];
  const media = [{ source: "VLC", title: "Song", artist: "Band", album: "", playing: true, position: 3, length: 200 }];

  it("offers what is open and playing as each list arrives, and adds a site rule with its own status", async () => {
    const { page } = await openPage(
      { settings: follow(), shown: quietSnapshot, openApps, openTabs, media, hold: ["open_apps"] },
      { page: "follow" },
    );
    await page.getByRole("button", { name: "Add", exact: true }).click();
    const panel = page.locator(".add-panel");
    expect(await panel.locator(".card-title").textContent()).toBe("Add to the follow list");
    const column = (title: string) => panel.locator(".add-column", { has: page.locator(`h3:text-is("${title}")`) });
    await column("A website (from your open tabs)").getByRole("button", { name: /YouTube/ }).waitFor();
    expect(await column("An app or game that's open").locator(".pick").allTextContents()).toEqual(["Type it in myself"]);
    expect(await column("An app or game that's open").locator(".add-note").textContent()).toBe("Looking…");
    await drive(page, 'fake.release("open_apps")');
    await column("An app or game that's open").getByRole("button", { name: /Code/ }).waitFor();
    expect(await column("An app or game that's open").locator(".pick").allTextContents()).toEqual(["Codecode.exe", "OBSobs64.exe", "Type it in myself"]);
    expect(await column("An app or game that's open").locator(".pick").first().getAttribute("title")).toBe("main.ts - Code");
    expect(await column("A website (from your open tabs)").locator(".pick").first().getAttribute("title")).toBe("Frieren - YouTube");
    expect(await column("Something playing").locator(".pick").allTextContents()).toEqual(["VLCSong"]);
    expect(await panel.locator(".others .pick").allTextContents()).toEqual(["League", "Movie / show", "Trakt", "Anything playing"]);

    await column("A website (from your open tabs)").getByRole("button", { name: /YouTube/ }).click();
    await until(page, "fake.settings.rules.length === 5");
    const [added, status] = await fake<[Record<string, unknown>, Record<string, unknown>]>(page, "[fake.settings.rules[0], fake.settings.statuses[0]]");
    expect(added).toMatchObject({ kind: "site", name: "YouTube", matches: "YouTube", on: true, home: "site", timerPerPage: true, status: status.id });
    expect(added.id).toMatch(/^rule-/);
    expect(status).toMatchObject({
      name: "YouTube",
      kind: "watching",
      title: "YouTube",
      details: "{title}",
      state: "on YouTube",
      largeImage: "{image}",
      smallImage: "{icon}",
      smallText: "YouTube",
      buttons: [{ label: "Open on YouTube", url: "{link}" }],
    });
    expect(await panel.count()).toBe(0);
    expect(await page.locator(".rule-row").first().getAttribute("class")).toContain("open");
    expect(await editorField(page, "When a tab's title has").locator("input").inputValue()).toBe("YouTube");
  });

  it("makes rules of every source, the one-of-a-kind ones only while none exists, and asks afresh each time", async () => {
    const { page } = await openPage(
      { settings: follow({ rules: [rule("rule-lol", { kind: "league", name: "LoL" })] }), shown: quietSnapshot, openApps, media },
      { page: "follow" },
    );
    const panel = page.locator(".add-panel");
    const open = async () => {
      await page.getByRole("button", { name: "Add", exact: true }).click();
      await panel.getByRole("button", { name: /Code/ }).waitFor();
    };
    const cases: { pick: () => Promise<void>; rule: Record<string, unknown>; status?: Record<string, unknown> }[] = [
      {
        pick: () => panel.getByRole("button", { name: /Code/ }).click(),
        rule: { kind: "app", name: "Code", exes: ["code.exe"] },
        status: { kind: "playing", title: "Code", details: "Using {app}" },
      },
      {
        pick: () => panel.getByRole("button", { name: "Type it in myself (app or game)", exact: true }).click(),
        rule: { kind: "app", name: "New app", exes: [] },
        status: { name: "New app", details: "Using {app}" },
      },
      {
        pick: () => panel.getByRole("button", { name: "Type it in myself (website)", exact: true }).click(),
        rule: { kind: "site", name: "New site", matches: "" },
        status: { state: "on New site" },
      },
      {
        pick: () => panel.getByRole("button", { name: /VLC/ }).click(),
        rule: { kind: "media", name: "VLC (now playing)", matches: "VLC" },
        status: { kind: "listening", details: "{title}", state: "{artist|source}", largeText: "{album}" },
      },
      { pick: () => panel.getByRole("button", { name: "Trakt", exact: true }).click(), rule: { kind: "trakt", name: "Watching on Trakt", status: "" } },
      { pick: () => panel.getByRole("button", { name: "Movie / show", exact: true }).click(), rule: { kind: "movie", name: "Movie or show I started here", status: "" } },
      { pick: () => panel.getByRole("button", { name: "Anything playing", exact: true }).click(), rule: { kind: "media", name: "Anything playing", matches: "", status: "" } },
    ];
    for (const [index, entry] of cases.entries()) {
      const statuses = await fake<number>(page, "fake.settings.statuses.length");
      await open();
      await entry.pick();
      await until(page, `fake.settings.rules.length === ${index + 2}`);
      expect(await fake(page, "fake.settings.rules[0]"), JSON.stringify(entry.rule)).toMatchObject(entry.rule);
      if (entry.status) {
        expect(await fake(page, "fake.settings.statuses[0]")).toMatchObject(entry.status);
        expect(await fake(page, "fake.settings.rules[0].status === fake.settings.statuses[0].id")).toBe(true);
      } else {
        expect(await fake(page, "fake.settings.statuses.length")).toBe(statuses);
      }
    }
    await open();
    expect(await panel.locator(".others .pick").allTextContents()).toEqual(["Anything playing"]);
    expect(await panel.locator(".add-column").nth(1).locator(".add-note").textContent()).toBe("No browser tabs found.");
    expect(await fake(page, '[fake.count("open_apps"), fake.count("open_tabs"), fake.count("media_now")]')).toEqual([8, 8, 8]);
    await panel.getByRole("button", { name: "Close" }).click();
    expect(await panel.count()).toBe(0);
  });

  it("shows a list that fails as an empty one, and stores names and status texts in the language of the moment", async () => {
    const { page } = await openPage(
      { settings: follow({ lang: "sr" }), shown: quietSnapshot, failing: { open_apps: "boom", open_tabs: "boom", media_now: "boom" } },
      { page: "follow" },
    );
    await page.getByRole("button", { name: "Dodaj", exact: true }).click();
    const panel = page.locator(".add-panel");
    await until(page, 'fake.count("media_now") === 1');
    await expect.poll(() => panel.locator(".add-note").allTextContents()).toEqual(["Nema kartica pregledača.", "Ništa ne svira sa kontrolama za medije."]);
    expect(await panel.locator(".add-column").nth(0).locator(".pick").allTextContents()).toEqual(["Upisaću sam"]);
    expect(await panel.locator(".add-column").nth(2).locator(".pick").count()).toBe(0);
    await panel.locator(".add-column").nth(1).getByRole("button", { name: "Upisaću sam" }).click();
    await until(page, "fake.settings.rules.length === 5");
    expect(await fake(page, "fake.settings.rules[0].name")).toBe("Novi sajt");
    expect(await fake(page, "fake.settings.statuses[0]")).toMatchObject({ name: "Novi sajt", state: "na Novi sajt", buttons: [{ label: "Otvori na Novi sajt", url: "{link}" }] });
  });

  it("draws the focus ring of a pick whole inside its scrolling column, the first, the last and one scrolled to, in every theme", async () => {
    // More open programs than their column shows at once.
    const many = Array.from({ length: 14 }, (_, index) => ({ exe: `app${index}.exe`, name: `App ${index}`, title: `Window ${index}` }));
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot, openApps: many, openTabs, media }, { page: "follow" });
    await page.getByRole("button", { name: "Add", exact: true }).click();
    const panel = page.locator(".add-panel");
    await panel.getByRole("button", { name: "App 13 app13.exe" }).waitFor();
    const picks = [
      panel.getByRole("button", { name: "App 0 app0.exe" }),
      panel.getByRole("button", { name: "App 13 app13.exe" }),
      panel.getByRole("button", { name: "Type it in myself (app or game)" }),
      panel.getByRole("button", { name: "YouTube Frieren - YouTube" }),
      panel.getByRole("button", { name: "Type it in myself (website)" }),
      panel.getByRole("button", { name: "VLC Song" }),
    ];
    expect(await panel.locator(".picks").first().evaluate((column) => column.scrollHeight > column.clientHeight), "the column scrolls").toBe(true);
    for (const pick of picks) {
      const name = (await pick.getAttribute("aria-label")) ?? (await pick.textContent());
      // Reached by the keyboard, as a person who sees the ring reaches it.
      await pick.focus();
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      await expectRingWholeInEveryTheme(pick, name ?? "");
    }
  });
});

describe("for a screen reader", () => {
  it("closes the add panel on Escape from Add itself, right after it opened, also when only the key's code says Escape", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" });
    const add = page.getByRole("button", { name: "Add", exact: true });
    const panel = page.locator(".add-panel");
    const presses = [
      () => page.keyboard.press("Escape"),
      // WebKitGTK names some keys "Unidentified" and tells them by their code alone.
      () => add.evaluate((button) => button.dispatchEvent(new KeyboardEvent("keydown", { key: "Unidentified", code: "Escape", bubbles: true, cancelable: true }))),
    ];
    for (const [index, press] of presses.entries()) {
      await pressOn(add);
      await panel.waitFor();
      expect(await add.getAttribute("aria-expanded")).toBe("true");
      await press();
      await panel.waitFor({ state: "detached" });
      expect(await add.getAttribute("aria-expanded"), `press ${index}`).toBe("false");
      expect(await hasFocus(add), `press ${index}`).toBe(true);
    }
    // Closed, Escape there does nothing more.
    await page.keyboard.press("Escape");
    expect(await panel.count()).toBe(0);
  });

  it("selects the name the page made up for a new rule or status, so that typing replaces it", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" });
    const panel = page.locator(".add-panel");
    const ruleName = editorField(page, "Name").first().locator("input");
    const statusName = page.locator(".rule-editor .status-editor input.name-input");
    const cases = [
      {
        act: async () => {
          await pressOn(page.getByRole("button", { name: "Add", exact: true }));
          await pressOn(panel.getByRole("button", { name: "Type it in myself (app or game)", exact: true }));
        },
        field: ruleName,
        made: "New app",
        typed: "Minecraft",
      },
      {
        act: async () => {
          await pressOn(page.getByRole("button", { name: "Add", exact: true }));
          await pressOn(panel.getByRole("button", { name: "Type it in myself (website)", exact: true }));
        },
        field: ruleName,
        made: "New site",
        typed: "Crunchyroll",
      },
      { act: () => pressOn(page.getByRole("button", { name: "Make a new status for it" })), field: statusName, made: "Crunchyroll", typed: "Anime" },
      // The copy is of the name just typed, still waiting to be saved.
      { act: () => pressOn(page.locator(".rule-editor .status-editor").getByRole("button", { name: "Duplicate" })), field: statusName, made: "Anime (copy)", typed: "Anime late" },
    ];
    for (const entry of cases) {
      await entry.act();
      await expect.poll(() => hasFocus(entry.field), entry.made).toBe(true);
      expect(await entry.field.inputValue()).toBe(entry.made);
      expect(await entry.field.evaluate((input: HTMLInputElement) => [input.selectionStart, input.selectionEnd]), entry.made).toEqual([0, entry.made.length]);
      await page.keyboard.type(entry.typed);
      expect(await entry.field.inputValue(), entry.made).toBe(entry.typed);
    }
    await until(page, 'fake.settings.rules[0].name === "Crunchyroll" && fake.settings.statuses[0].name === "Anime late"');
    expect(await fake(page, "fake.settings.rules[1].name")).toBe("Minecraft");
  });

  it("names each row by its rule alone, described by what shows it now and its summary", async () => {
    const rules = [
      rule("rule-site", { kind: "site", name: "YouTube", matches: "YouTube", status: "mine-one" }),
      rule("rule-code", { name: "Editor", exes: ["code.exe"] }),
    ];
    const { page } = await openPage(
      { settings: settings({ mode: "follow", rules }), shown: { ...quietSnapshot, showing: "x", rule: "rule-code" } },
      { page: "follow" },
    );
    const cases = [
      { name: "YouTube", described: "tab title has “YouTube” → Coding" },
      { name: "Editor", described: "Showing now code.exe" },
    ];
    for (const entry of cases) {
      const row = page.getByRole("button", { name: entry.name, exact: true });
      await row.waitFor();
      expect(await row.getAttribute("aria-expanded"), entry.name).toBe("false");
      expect(await description(row), entry.name).toBe(entry.described);
    }
  });

  it("tells a search that leaves no rule, and a restore that worked each time it is pressed", async () => {
    const { page } = await openPage({ settings: follow(), shown: quietSnapshot }, { page: "follow" });
    await rowOf(page, "Alpha").waitFor();
    await listenToLiveRegions(page);
    await page.getByRole("searchbox", { name: "Search" }).fill("nothing like it");
    await expect.poll(() => toldTexts(page)).toContain("status: Nothing here.");

    const restore = page.getByRole("button", { name: "Restore ready-made" });
    const back = "status: Ready-made statuses and rules are back.";
    await restore.click();
    await expect.poll(() => toldTexts(page)).toContain(back);
    await until(page, 'fake.count("restore_ready_made") === 1');
    await restore.click();
    await until(page, 'fake.count("restore_ready_made") === 2');
    await expect.poll(async () => (await toldTexts(page)).filter((text) => text === back).length).toBe(2);

    // A failure is told at once, and the confirmation goes.
    await drive(page, 'fake.failing.restore_ready_made = "Permission denied (os error 13)"');
    await restore.click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Permission denied (os error 13)");
    expect(await page.getByText("Ready-made statuses and rules are back.").count()).toBe(0);
  });
});
