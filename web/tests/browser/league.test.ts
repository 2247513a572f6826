import { describe, expect, it } from "vitest";

import { defaultLeague } from "../../src/league";
import { drive, fake, listenToLiveRegions, openPage, pressOn, quietSnapshot, settings, stopClock, toldTexts, until, useBrowser } from "./harness";

useBrowser();

const leaguePage = { page: "league" };
const leagueRule = { id: "ready-league", kind: "league", on: false, name: "League of Legends", exes: [], matches: "", strip: "", home: "site", timerPerPage: true, status: "", appId: "", ready: "league" };

function snapshot(extra: Record<string, unknown> = {}) {
  return {
    phase: "ChampSelect",
    queue: "Ranked Solo/Duo",
    championId: 103,
    champion: "Ahri",
    party: null,
    tier: "GOLD",
    division: "II",
    lp: 54,
    icon: 29,
    riotId: ["Faker", "KR1"],
    region: "EUW",
    lastGame: null,
    gameTime: null,
    kda: null,
    ...extra,
  };
}

const saves = (page: import("playwright-core").Page) => fake<number>(page, 'fake.count("save_settings")');

describe("League options", () => {
  it("tells what the client is doing, polls it every 5 seconds, and turns the League rule on", async () => {
    const { page } = await openPage(
      { settings: settings({ league: defaultLeague, rules: [leagueRule] }), shown: quietSnapshot, hold: ["league_now"], league: { now: snapshot() } },
      leaguePage,
    );
    // The poll's timer is made when the page opens: the clock must be ours before that.
    await page.clock.install();
    await page.reload();
    const banner = page.locator(".league-client");
    await expect.poll(() => banner.textContent()).toBe("Looking for the League client… · The League rule is off on your follow list. Turn it on");
    await drive(page, 'fake.holding.delete("league_now"); fake.release("league_now")');
    await expect.poll(() => banner.textContent()).toBe("Client open as Faker#KR1 · Champ select · Ahri · The League rule is off on your follow list. Turn it on");
    // Turned on by the keyboard: the banner tells that it is on, where the link was.
    await listenToLiveRegions(page);
    await pressOn(banner.getByRole("button", { name: "Turn it on" }));
    await until(page, "fake.settings.rules[0].on === true");
    const on = " · The League rule is on now.";
    await expect.poll(() => banner.textContent()).toBe(`Client open as Faker#KR1 · Champ select · Ahri${on}`);
    expect(await toldTexts(page)).toContain("status: The League rule is on now.");

    const cases: [unknown, string][] = [
      [null, `League client isn't open.${on}`],
      [snapshot({ phase: "GameStart", riotId: ["", ""], champion: "" }), `Client open · GameStart${on}`],
      [snapshot({ phase: "", champion: "" }), `Client open as Faker#KR1 · In the client${on}`],
    ];
    for (const [reply, text] of cases) {
      await drive(page, `fake.league.now = ${JSON.stringify(reply)}`);
      await page.clock.fastForward(5000);
      await expect.poll(() => banner.textContent()).toBe(text);
    }
    // A failed call leaves what was shown.
    await drive(page, 'fake.failing.league_now = "gone"');
    const asked = await fake<number>(page, 'fake.count("league_now")');
    // Stopped, the clock's next poll runs with the failure of its call, all before runFor returns.
    await stopClock(page);
    await page.clock.runFor(5000);
    expect(await fake<number>(page, 'fake.count("league_now")')).toBeGreaterThan(asked);
    expect(await banner.textContent()).toBe(`Client open as Faker#KR1 · In the client${on}`);
  });

  it("previews each phase with the switches, and saves the working copy 400 ms after the last change", async () => {
    const { page } = await openPage({ settings: settings({ league: defaultLeague }), shown: quietSnapshot }, leaguePage, undefined, Date.now());
    const preview = page.locator(".league-preview");
    await expect.poll(() => preview.locator(".preview-title").textContent()).toBe("Preview — In game");
    expect(await preview.locator(".dc-type").textContent()).toBe("Playing League · EUW");
    expect(await preview.locator(".dc-details").textContent()).toBe("Playing Ahri · 8/2/10");
    expect(await preview.locator(".dc-time").textContent()).toMatch(/^14:(0[5-9]|1\d) elapsed$/);
    expect(await preview.locator(".dc-button").allTextContents()).toEqual(["View profile"]);

    // Two quick changes make one save.
    const kda = page.getByRole("switch", { name: "Kills / deaths / assists in game" });
    await stopClock(page);
    await page.getByLabel("Name instead of the app's").evaluate((input: HTMLInputElement, toggle) => {
      (toggle as HTMLElement).click();
      input.value = "";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    }, await kda.elementHandle());
    await expect.poll(() => preview.locator(".dc-details").textContent()).toBe("Playing Ahri");
    expect(await preview.locator(".dc-type").textContent()).toBe("Playing League of Legends");
    await page.clock.runFor(399);
    expect(await saves(page)).toBe(0);
    await page.clock.runFor(1601);
    expect(await saves(page)).toBe(1);
    expect(await fake(page, "[fake.settings.league.showKda, fake.settings.league.title]")).toEqual([false, ""]);
    await page.clock.resume();

    // Editing the lobby's lines moves its row to the end; Default puts its own lines back.
    await page.getByRole("radio", { name: "In a lobby" }).click();
    expect(await page.getByRole("radio", { name: "In a lobby" }).getAttribute("aria-checked")).toBe("true");
    expect(await page.getByRole("radio", { name: "In game" }).getAttribute("aria-checked")).toBe("false");
    const first = page.getByLabel("First line");
    expect(await first.inputValue()).toBe("In a lobby · {queue}");
    await first.fill("Waiting for {queue}");
    expect(await preview.locator(".dc-details").textContent()).toBe("Waiting for Ranked Solo/Duo");
    expect(await preview.locator(".dc-state").textContent()).toBe("Last game: Won · 12/3/8 · Ahri (2 of 5)");
    await until(page, 'fake.settings.league.lines.at(-1).phase === "lobby"');
    expect(await fake(page, "fake.settings.league.lines.map((line) => line.phase)")).toEqual(["client", "queue", "found", "select", "game", "ended", "lobby"]);
    expect(await fake(page, "fake.settings.league.lines.at(-1)")).toEqual({ phase: "lobby", details: "Waiting for {queue}", state: "{last|rank}" });
    await page.getByRole("button", { name: "Default lines for “In a lobby”", exact: true }).click();
    expect(await first.inputValue()).toBe("In a lobby · {queue}");
    await until(page, 'fake.settings.league.lines.at(-1).details === "In a lobby · {queue}"');

    await page.getByRole("switch", { name: "Last game" }).click();
    await page.getByRole("switch", { name: "Rank" }).click();
    await page.getByRole("radio", { name: "In the client" }).click();
    expect(await preview.locator(".dc-state").count()).toBe(0);
    expect(await preview.locator(".dc-small").count()).toBe(0);
    await until(page, "fake.settings.league.showRank === false && fake.settings.league.showLast === false");

    // A change made elsewhere comes into the form.
    await drive(page, 'fake.emit("settings", { ...fake.settings, league: { ...fake.settings.league, title: "Rift · {region}" } })');
    await expect.poll(() => page.getByLabel("Name instead of the app's").inputValue()).toBe("Rift · {region}");
    expect(await preview.locator(".dc-type").textContent()).toBe("Playing Rift · EUW");
  });
});

describe("the phases", () => {
  it("stand in even rows, four and three, each row filled with buttons of one width", async () => {
    for (const width of [1280, 900]) {
      const { page, context } = await openPage({ settings: settings({ league: defaultLeague }), shown: quietSnapshot }, leaguePage, { width, height: 800 });
      const phases = page.getByRole("radiogroup", { name: "What it says" }).getByRole("radio");
      await expect.poll(() => phases.count()).toBe(7);
      const boxes = await phases.evaluateAll((all) => all.map((radio) => radio.getBoundingClientRect()).map(({ left, top, width: wide, height }) => ({ left, top, wide, height })));
      const rows = [...new Set(boxes.map((box) => Math.round(box.top)))].map((top) => boxes.filter((box) => Math.round(box.top) === top));
      expect(rows.map((row) => row.length), `${width}`).toEqual([4, 3]);
      const ends = rows.map((row) => [row[0].left, row[row.length - 1].left + row[row.length - 1].wide]);
      for (const row of rows) {
        for (const box of row) expect(Math.abs(box.wide - row[0].wide), `${width}`).toBeLessThan(1.5);
      }
      // Both rows run the whole width.
      expect(Math.abs(ends[0][0] - ends[1][0]), `${width}`).toBeLessThan(1.5);
      expect(Math.abs(ends[0][1] - ends[1][1]), `${width}`).toBeLessThan(1.5);
      await context.close();
    }
  });
});

describe("League chat status", () => {
  it("sets the message and the availability apart, keeps presets, and tells how it went", async () => {
    const { page } = await openPage(
      {
        settings: settings({ league: { ...defaultLeague, chatPresets: ["ranked grind", "afk"] } }),
        shown: quietSnapshot,
        league: { chat: { availability: "chat", message: "gg" } },
      },
      leaguePage,
    );
    const card = page.locator(".league-chat");
    const input = card.getByLabel("Status message");
    await expect.poll(() => input.inputValue()).toBe("gg");
    expect(await input.getAttribute("maxlength")).toBe("200");
    expect(await card.locator('.segment[aria-checked="true"]').textContent()).toBe("Online");
    const sent = () => fake(page, 'fake.calls.filter((call) => call.name === "league_chat_set").map((call) => call.args)');

    await card.getByRole("radio", { name: "Away" }).click();
    await expect.poll(() => card.locator('.segment[aria-checked="true"]').textContent()).toBe("Away");
    expect(await card.locator(".note").textContent()).toBe("Done");
    expect(await fake(page, "fake.league.chat")).toEqual({ availability: "away", message: "gg" });
    expect(await fake(page, 'fake.count("league_chat_get")')).toBe(2);

    await input.fill("brb");
    await card.getByRole("button", { name: "Set", exact: true }).click();
    await until(page, 'fake.league.chat.message === "brb"');
    const keep = card.getByRole("button", { name: "Save as preset" });
    await keep.click();
    await keep.click();
    await input.fill("   ");
    await keep.click();
    expect(await card.locator(".preset-text").allTextContents()).toEqual(["ranked grind", "afk", "brb"]);

    await card.getByRole("button", { name: "afk", exact: true }).click();
    await until(page, 'fake.league.chat.message === "afk"');
    expect(await input.inputValue()).toBe("afk");
    await card.getByRole("button", { name: "Delete “ranked grind”", exact: true }).click();
    await until(page, 'fake.settings.league.chatPresets.join() === "afk,brb"');
    expect(await sent()).toEqual([{ availability: "away" }, { message: "brb" }, { message: "afk" }]);

    await drive(page, `fake.failing.league_chat_set = "League chat isn't ready yet. Try again once you're signed in."`);
    await card.getByRole("radio", { name: "Offline" }).click();
    await expect.poll(() => card.locator(".note").textContent()).toBe("League chat isn't ready yet. Try again once you're signed in.");
    expect(await card.locator('.segment[aria-checked="true"]').textContent()).toBe("Away");
  });

  it("names the availability group by what it chooses, apart from its card", async () => {
    const { page } = await openPage({ settings: settings({ league: defaultLeague }), shown: quietSnapshot, league: { chat: { availability: "away", message: "" } } }, leaguePage);
    const group = page.getByRole("radiogroup", { name: "How you show to friends", exact: true });
    await expect.poll(() => group.getByRole("radio", { checked: true }).textContent()).toBe("Away");
    expect(await group.getByRole("radio").allTextContents()).toEqual(["Online", "Away", "Mobile", "Offline"]);
    expect(await page.getByRole("radiogroup", { name: "League chat status" }).count()).toBe(0);
  });

  it("sends nothing while the client is not open, but the presets can still be edited", async () => {
    const { page } = await openPage(
      { settings: settings({ league: { ...defaultLeague, chatPresets: ["afk"] } }), shown: quietSnapshot, league: { chat: null }, hold: ["league_chat_get"] },
      leaguePage,
    );
    const card = page.locator(".league-chat");
    // Checked once the client's "not open" has come back, not while the page still waits for it.
    await until(page, "fake.held.length === 1");
    await drive(page, 'fake.release("league_chat_get")');
    await until(page, "fake.held.length === 0");
    for (const name of ["Set", "afk"]) {
      expect(await card.getByRole("button", { name, exact: true }).isDisabled(), name).toBe(true);
    }
    for (const name of ["Online", "Away", "Mobile", "Offline"]) {
      expect(await card.getByRole("radio", { name, exact: true }).isDisabled(), name).toBe(true);
    }
    expect(await card.locator('.segment[aria-checked="true"]').count()).toBe(0);
    await card.getByLabel("Status message").fill("later");
    await card.getByRole("button", { name: "Save as preset" }).click();
    await card.getByRole("button", { name: "Delete “afk”", exact: true }).click();
    await until(page, 'fake.settings.league.chatPresets.join() === "later"');
    expect(await fake(page, 'fake.count("league_chat_set")')).toBe(0);
  });
});
