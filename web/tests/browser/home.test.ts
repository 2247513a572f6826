import { describe, expect, it } from "vitest";

import { contrast, drive, fake, hasFocus, openPage, pressOn, quietSnapshot, settings, until, useBrowser } from "./harness";

useBrowser();

const now = () => Math.floor(Date.now() / 1000);

describe("Home", () => {
  it("chooses what to show and pauses for an hour until resumed", async () => {
    const { page } = await openPage({ settings: settings({ mode: "off" }), shown: quietSnapshot });
    expect(await page.locator(".because").textContent()).toBe("Turned off.");
    await page.getByRole("radio", { name: "Follow what I'm doing" }).click();
    await until(page, 'fake.settings.mode === "follow"');
    expect(await page.locator(".because").textContent()).toBe("Following what you do — nothing on your list is going on right now.");
    const fallback = page.locator(".field").filter({ hasText: "When nothing on the list is going on" }).getByRole("combobox");
    expect(await fallback.textContent()).toContain("Show nothing");
    await fallback.click();
    await page.getByRole("option", { name: /Chilling/ }).click();
    await until(page, 'fake.settings.fallback === "ready-chilling"');

    await page.getByRole("radio", { name: "One status" }).click();
    const picker = page.locator(".field").filter({ hasText: "Status" }).getByRole("combobox");
    expect(await picker.textContent()).toContain("Pick one…");
    await picker.click();
    await page.getByRole("option", { name: /Reading/ }).click();
    await until(page, 'fake.settings.status === "mine-two" && fake.settings.mode === "custom"');

    expect(await page.locator(".pause-row button").allTextContents()).toEqual(["30 min", "1 h", "3 h"]);
    const pauses = page.getByRole("group", { name: "Pause for…" }).getByRole("button");
    expect(await pauses.evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-label")))).toEqual([
      "Pause for 30 minutes",
      "Pause for 1 hour",
      "Pause for 3 hours",
    ]);
    const before = now();
    await page.getByRole("button", { name: "Pause for 1 hour", exact: true }).click();
    await until(page, "fake.settings.pausedUntil > 0");
    const until_ = await fake<number>(page, "fake.settings.pausedUntil");
    expect(until_).toBeGreaterThanOrEqual(before + 3600);
    expect(until_).toBeLessThanOrEqual(now() + 3600);
    const clock = new Date(until_ * 1000).toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit", timeZone: "Europe/Belgrade" });
    await page.getByRole("button", { name: `Resume (paused until ${clock})` }).click();
    await until(page, "fake.settings.pausedUntil === 0");
    expect(await page.locator(".pause-row button").count()).toBe(3);
  });

  it("says Paused only while the pause lies ahead, and explains what shows", async () => {
    const cases = [
      { pausedUntil: now() - 60, shown: quietSnapshot, empty: "Nothing showing on your profile", because: null },
      { pausedUntil: now() + 600, shown: { ...quietSnapshot, source: "Away" }, empty: "Paused", because: "Because: Away" },
      { pausedUntil: now() + 600, shown: { ...quietSnapshot, discordOpen: false, error: "Discord is closed" }, empty: "Paused", because: "Discord is closed" },
    ];
    for (const entry of cases) {
      const { page, context } = await openPage({ settings: settings({ pausedUntil: entry.pausedUntil }), shown: entry.shown });
      await until(page, 'fake.count("status_now") === 1');
      await expect.poll(() => page.locator(".home-columns .discord-card").first().textContent()).toBe(entry.empty);
      expect(await page.locator(".because").count()).toBe(entry.because ? 1 : 0);
      if (entry.because) expect(await page.locator(".because").textContent()).toBe(entry.because);
      expect(await page.locator(".pause-row button").count()).toBe(entry.pausedUntil > now() ? 1 : 3);
      await context.close();
    }
  });

  it("offers to try again only with an error, Discord closed, an app and a mode that shows, and shows why a retry failed", async () => {
    const failing = { ...quietSnapshot, discordOpen: false, error: "Can't find Discord" };
    const cases = [
      { name: "all reasons", settings: settings(), shown: failing, button: true },
      { name: "off", settings: settings({ mode: "off" }), shown: failing, button: false },
      { name: "no app", settings: settings({ apps: [], defaultApp: "" }), shown: failing, button: false },
      { name: "Discord open", settings: settings(), shown: { ...failing, discordOpen: true }, button: false },
      { name: "no error", settings: settings(), shown: { ...failing, error: "" }, button: false },
    ];
    for (const entry of cases) {
      const { page, context } = await openPage({ settings: entry.settings, shown: entry.shown, hold: ["discord_retry"] });
      await until(page, 'fake.count("status_now") === 1');
      await page.locator(".home-columns").waitFor();
      const retry = page.getByRole("button", { name: "Try again" });
      expect(await retry.count(), entry.name).toBe(entry.button ? 1 : 0);
      if (entry.button) {
        await retry.click();
        const trying = page.getByRole("button", { name: "Trying…" });
        expect(await trying.getAttribute("aria-disabled")).toBe("true");
        // While it waits the button keeps the focus, and a second press asks nothing more.
        expect(await trying.evaluate((button) => button === document.activeElement)).toBe(true);
        await trying.dispatchEvent("click");
        expect(await fake(page, 'fake.count("discord_retry")')).toBe(1);
        expect(await trying.locator(".spin").count()).toBe(1);
        await drive(page, "fake.failing.discord_retry = 'gone'; fake.release()");
        await page.getByRole("button", { name: "Try again" }).waitFor();
        await expect.poll(() => page.getByRole("alert").textContent()).toBe("gone");
      }
      await context.close();
    }
  });

  it("shows the live activity with its party, and one click on a tile shows that status", async () => {
    const start = now() - 65;
    const shown = {
      ...quietSnapshot,
      showing: "Ranked",
      source: "League",
      appId: "123456789012345678",
      activity: { type: 5, details: "Ranked", state: "In queue", party: { id: "p", size: [2, 5] }, timestamps: { start } },
    };
    const { page } = await openPage({ settings: settings({ mode: "follow" }), shown });
    const live = page.locator(".home-columns .discord-card");
    await expect.poll(() => live.locator(".dc-type").textContent()).toBe("Competing in Chill Zone");
    expect(await live.locator(".dc-state").textContent()).toBe("In queue (2 of 5)");
    // A loaded machine may take a while to get here: the clock reads at least 65 s, and no more
    // than the time that has passed since.
    const elapsed = /^(\d\d):(\d\d) elapsed$/.exec((await live.locator(".dc-time").textContent()) ?? "");
    expect(elapsed).not.toBeNull();
    const seconds = Number(elapsed![1]) * 60 + Number(elapsed![2]);
    expect(seconds).toBeGreaterThanOrEqual(65);
    expect(seconds).toBeLessThanOrEqual(now() - start + 1);
    expect(await live.locator(".dc-live-dot").count()).toBe(1);
    expect(await page.locator(".because").textContent()).toBe("Because: League");

    // Tiles show the user's statuses only, previewed without fill-ins.
    expect(await page.locator(".tile .tile-name").allTextContents()).toEqual(["Coding", "Reading"]);
    await page.locator(".tile").filter({ hasText: "Reading" }).click();
    await until(page, 'fake.settings.mode === "custom" && fake.settings.status === "mine-two"');
    expect(await page.locator(".tile.on .badge").textContent()).toBe("Showing");
    await page.locator(".tile.on").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Stop showing" }).click();
    await until(page, 'fake.settings.mode === "off"');

    // Deleting the shown status in custom mode empties it and keeps the mode.
    await page.getByRole("radio", { name: "One status" }).click();
    await page.locator(".tile").filter({ hasText: "Reading" }).click();
    await until(page, 'fake.settings.status === "mine-two"');
    await page.locator(".tile").filter({ hasText: "Reading" }).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Delete" }).click();
    await page.getByRole("menuitem", { name: "Click again to delete" }).click();
    await until(page, 'fake.settings.statuses.length === 2 && fake.settings.status === "" && fake.settings.mode === "custom"');

    await page.locator(".tile").first().click({ button: "right" });
    await page.getByRole("menuitem", { name: "Edit" }).click();
    await expect.poll(() => page.locator("h1").textContent()).toBe("My statuses");
    expect(await page.locator("input.name-input").inputValue()).toBe("Coding");
  });

  it("shows the empty grid text without statuses of the user's own", async () => {
    const { page } = await openPage({ settings: settings({ statuses: [] }), shown: quietSnapshot });
    await page.getByText("Make a status and it shows up here for one click.").waitFor();
  });
  it("names each tile by its status, with what its card says as the description and no clock", async () => {
    const { page } = await openPage({ settings: settings({ mode: "custom", status: "mine-one" }), shown: quietSnapshot });
    for (const [name, description] of [
      ["Coding", "Playing Chill Zone · Writing tests · in the page"],
      ["Reading", "Watching Chill Zone · A good book"],
    ]) {
      const tile = page.getByRole("button", { name, exact: true });
      expect(await tile.evaluate((element) => element.classList.contains("tile")), name).toBe(true);
      const words = await tile.evaluate((element) => document.getElementById(element.getAttribute("aria-describedby") ?? "")?.textContent);
      expect(words, name).toBe(description);
    }
    // The card itself shows the clock running.
    expect(await page.locator(".tile .dc-time").first().textContent()).toMatch(/^\d\d:\d\d elapsed$/);
  });

  it("tells the tile that shows as pressed, and chooses what to show by the arrow keys from one tab stop", async () => {
    const { page } = await openPage({ settings: settings({ mode: "custom", status: "mine-one" }), shown: quietSnapshot });
    expect(await page.getByRole("button", { name: "Coding", exact: true, pressed: true }).count()).toBe(1);
    expect(await page.getByRole("button", { name: "Reading", exact: true, pressed: false }).count()).toBe(1);

    const modes = page.getByRole("radiogroup", { name: "What to show" });
    expect(await modes.ariaSnapshot()).toBe(
      ['- radiogroup "What to show":', '  - radio "Follow what I\'m doing"', '  - radio "One status" [checked]', '  - radio "Off"'].join("\n"),
    );
    // Only the chosen one is a tab stop; the arrows choose (and save) at once, going round.
    expect(await modes.getByRole("radio").evaluateAll((radios) => radios.map((radio) => (radio as HTMLElement).tabIndex))).toEqual([-1, 0, -1]);
    await pressOn(modes.getByRole("radio", { name: "One status" }), "ArrowRight");
    await until(page, 'fake.settings.mode === "off"');
    expect(await hasFocus(modes.getByRole("radio", { name: "Off" }))).toBe(true);
    await page.keyboard.press("ArrowRight");
    await until(page, 'fake.settings.mode === "follow"');
    expect(await modes.getByRole("radio", { name: "Follow what I'm doing" }).getAttribute("aria-checked")).toBe("true");
    await page.keyboard.press("End");
    await until(page, 'fake.settings.mode === "off"');
    await page.keyboard.press("Tab");
    expect(await modes.evaluate((group) => group.contains(document.activeElement))).toBe(false);
  });

  it("keeps the focus where the work goes on: on Resume after a pause and back, on the copy or the next tile, and in a new status's name", async () => {
    const { page } = await openPage({
      settings: settings({ statuses: [...settings().statuses, { ...settings().statuses[0], id: "mine-three", name: "Gaming" }] }),
      shown: quietSnapshot,
    });
    await pressOn(page.getByRole("button", { name: "Pause for 30 minutes" }));
    const resume = page.getByRole("button", { name: /^Resume \(paused until/ });
    await expect.poll(() => hasFocus(resume)).toBe(true);
    await page.keyboard.press("Enter");
    await expect.poll(() => hasFocus(page.getByRole("button", { name: "Pause for 30 minutes" }))).toBe(true);

    const menuOf = async (name: string, item: string) => {
      await pressOn(page.getByRole("button", { name, exact: true }), "Shift+F10");
      await pressOn(page.getByRole("menuitem", { name: item }));
    };
    await menuOf("Reading", "Duplicate");
    await until(page, "fake.settings.statuses.length === 5");
    await expect.poll(() => hasFocus(page.getByRole("button", { name: "Reading (copy)", exact: true }))).toBe(true);
    // Deleted, a tile hands the focus to the one after it, the last one to the one before.
    await menuOf("Reading", "Delete");
    await page.keyboard.press("Enter");
    await until(page, "fake.settings.statuses.length === 4");
    await expect.poll(() => hasFocus(page.getByRole("button", { name: "Gaming", exact: true }))).toBe(true);
    await menuOf("Gaming", "Delete");
    await page.keyboard.press("Enter");
    await until(page, "fake.settings.statuses.length === 3");
    await expect.poll(() => hasFocus(page.getByRole("button", { name: "Coding", exact: true }))).toBe(true);

    await pressOn(page.getByRole("button", { name: "New status" }));
    await until(page, "fake.settings.statuses.length === 4");
    const name = page.getByRole("textbox", { name: "Name", exact: true });
    await expect.poll(() => hasFocus(name)).toBe(true);
    expect(await name.inputValue()).toBe("New status");
  });

  it("rings the focused tile in a colour apart from the showing tile's edge, with no ring-like glow around that one, in every theme", async () => {
    for (const theme of ["midnight", "discord", "league", "rose", "sakura", "ocean", "forest", "sunset", "amoled"]) {
      const { page, context } = await openPage({ settings: settings({ theme, mode: "custom", status: "mine-one" }), shown: quietSnapshot });
      const showing = page.getByRole("button", { name: "Coding", exact: true, pressed: true });
      const other = page.getByRole("button", { name: "Reading", exact: true, pressed: false });
      await other.waitFor();
      // Reached by the keyboard, as a person who sees the ring reaches it.
      await showing.focus();
      await page.keyboard.press("Tab");
      await expect.poll(() => hasFocus(other)).toBe(true);
      const seen = await other.evaluate((tile) => {
        const on = document.querySelector(".tile.on")!;
        return {
          visible: tile.matches(":focus-visible"),
          ring: getComputedStyle(tile).outlineColor,
          edge: getComputedStyle(on).borderTopColor,
          glow: getComputedStyle(on).boxShadow,
          card: getComputedStyle(tile.closest(".card")!).backgroundColor,
        };
      });
      expect(seen.visible, theme).toBe(true);
      expect(contrast(seen.ring, seen.card), `${theme}: ring ${seen.ring} on ${seen.card}`).toBeGreaterThanOrEqual(3);
      expect(contrast(seen.ring, seen.edge), `${theme}: ring ${seen.ring} beside the showing edge ${seen.edge}`).toBeGreaterThanOrEqual(1.5);
      // Whatever shadow marks the showing tile stays inside its edge.
      for (const shadow of seen.glow === "none" ? [] : seen.glow.split(/,(?![^(]*\))/)) expect(shadow, theme).toContain("inset");
      await context.close();
    }
  });

  it("tells a screen reader what now shows on the profile and why, without its clock", async () => {
    const { page } = await openPage({ settings: settings({ mode: "follow" }), shown: quietSnapshot });
    const told = page.locator(".home-columns").getByRole("status");
    await expect.poll(() => told.textContent()).toBe("Nothing showing on your profile. Following what you do — nothing on your list is going on right now.");
    await drive(
      page,
      `fake.emit("shown", { ...fake.shown, showing: "Coding", source: "Editor", activity: { type: 0, details: "Writing tests", timestamps: { start: Math.floor(Date.now() / 1000) - 90 } } })`,
    );
    await expect.poll(() => told.textContent()).toBe("Playing Chill Zone · Writing tests. Because: Editor");
    await drive(page, `fake.emit("shown", { ...fake.shown, discordOpen: false, error: "Discord closed the connection", activity: null })`);
    await expect.poll(() => told.textContent()).toBe("Nothing showing on your profile. Discord closed the connection");
  });

  it("moves on to what to show once the first app is added on Home", async () => {
    const other = "223456789012345678";
    const { page } = await openPage({ settings: settings({ apps: [], defaultApp: "" }), shown: quietSnapshot, appNames: { [other]: "Movie Night" } });
    const input = page.getByLabel("Application ID", { exact: true });
    await input.fill(other);
    await page.getByRole("status").getByText("Shows as “Movie Night”").waitFor();
    await input.press("Enter");
    await page.locator(".setup-card").waitFor({ state: "detached" });
    await expect.poll(() => hasFocus(page.getByRole("radio", { name: "One status" }))).toBe(true);
  });
});
