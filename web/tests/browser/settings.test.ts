import { describe, expect, it } from "vitest";

import {
  app,
  appId,
  contrast,
  drive,
  fake,
  focusedElement,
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

const away = (extra: Record<string, unknown> = {}) => settings({ idle: { on: true, minutes: 5, status: "" }, ...extra });

describe("Settings", () => {
  it("saves the away minutes as whole numbers of at least 1 at every key, and hides the fields when off", async () => {
    const { page } = await openPage({ settings: away(), shown: quietSnapshot, idleSeconds: 125 }, { page: "settings" });
    const minutes = page.getByLabel("After (minutes)");
    for (const [typed, saved] of [
      // At most a week: more digits than a number holds never reach the back end as a float.
      ["10080", 10080],
      ["10081", 10080],
      ["99999999999999999999", 10080],
      ["", 1],
      ["0", 1],
      ["15", 15],
      ["2.5", 2],
      ["-3", 1],
    ] as const) {
      await minutes.fill(typed);
      // The idle poll calls in between: look at the latest save only.
      await until(page, `fake.calls.filter((call) => call.name === "save_settings").at(-1)?.args.settings.idle.minutes === ${saved}`);
    }
    await expect.poll(() => page.getByText("(Idle now: 2 min 5 s.)", { exact: false }).count(), { timeout: 6000 }).toBe(1);
    const show = page.locator(".field").filter({ hasText: "Show" }).getByRole("combobox");
    expect(await show.textContent()).toContain("Nothing (clear my status)");
    await show.click();
    await page.getByRole("option", { name: /Coding/ }).click();
    await until(page, 'fake.settings.idle.status === "mine-one"');
    await page.getByRole("switch", { name: "Change my status when I'm away" }).click();
    await until(page, "fake.settings.idle.on === false");
    expect(await page.getByLabel("After (minutes)").count()).toBe(0);
    expect(await fake(page, "fake.settings.idle")).toEqual({ on: false, minutes: 1, status: "mine-one" });
  });

  it("switches start at login and closing to the tray, quits, and shows start-at-login failures", async () => {
    const { page } = await openPage({ settings: settings({ closeToTray: true }), shown: quietSnapshot, autostart: false }, { page: "settings" });
    const login = page.getByRole("switch", { name: "Start at login" });
    await until(page, 'fake.count("autostart.is_enabled") === 1');
    expect(await login.getAttribute("aria-checked")).toBe("false");
    await login.click();
    await expect.poll(() => login.getAttribute("aria-checked")).toBe("true");
    expect(await fake(page, "[fake.autostart, fake.count('autostart.is_enabled')]")).toEqual([true, 2]);
    await drive(page, "fake.failing['autostart.disable'] = 'Cannot remove the autostart entry'");
    await login.click();
    await page.getByText("Cannot remove the autostart entry").waitFor();
    expect(await login.getAttribute("aria-checked")).toBe("true");

    const tray = page.getByRole("switch", { name: "Closing the window keeps it running in the tray" });
    expect(await tray.getAttribute("aria-checked")).toBe("true");
    await tray.click();
    await until(page, "fake.settings.closeToTray === false");
    expect(await tray.getAttribute("aria-checked")).toBe("false");
    await page.getByRole("button", { name: "Quit Vantorel" }).click();
    await until(page, 'fake.count("quit") === 1');

    // Linux words it as "Start at login", in Serbian too; in the Windows program it is "Start with Windows".
    await drive(page, 'fake.emit("settings", { ...fake.settings, lang: "sr" })');
    await page.getByRole("switch", { name: "Pokreni pri prijavljivanju" }).waitFor();
    await drive(page, 'fake.emit("settings", { ...fake.settings, lang: "sr-cyrl" })');
    await page.getByRole("switch", { name: "Покрени при пријављивању" }).waitFor();
    await page.addInitScript(() => Object.defineProperty(navigator, "userAgent", { get: () => "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Edg/130.0" }));
    await page.reload();
    await page.getByRole("switch", { name: "Start with Windows" }).waitFor();
    expect(await page.getByText("Start at login").count()).toBe(0);
  });

  it("saves and loads backups through the dialogs, and tells when either fails", async () => {
    const { page } = await openPage(
      { settings: settings(), shown: quietSnapshot, files: { "/home/me/other.json": JSON.stringify({ theme: "rose", mode: "off" }), "/home/me/notes.txt": "hello" } },
      { page: "settings" },
      undefined,
      Date.now(),
    );
    const note = page.locator(".note");
    const button = (name: string) => page.getByRole("button", { name });

    // A dialog closed without a choice saves nothing, also once the page has done all it does
    // with the answer (its clock stopped: runFor returns then).
    await button("Save a backup").waitFor();
    await stopClock(page);
    await button("Save a backup").click();
    await page.clock.runFor(1000);
    expect(await fake(page, 'fake.count("dialog.save")')).toBe(1);
    expect(await fake(page, 'fake.calls.find((call) => call.name === "dialog.save").args')).toEqual({
      defaultPath: "vantorel-backup.json",
      filters: [{ name: "Backup", extensions: ["json"] }],
    });
    expect(await fake(page, 'fake.count("export_settings")')).toBe(0);
    expect(await note.count()).toBe(0);
    await page.clock.resume();

    await drive(page, 'fake.dialogAnswers.push("/home/me/backup.json")');
    await button("Save a backup").click();
    await expect.poll(() => note.textContent()).toBe("Backup saved.");
    expect(await fake(page, 'JSON.parse(fake.files["/home/me/backup.json"]).statuses.length')).toBe(3);

    await drive(page, 'fake.dialogAnswers.push("/nowhere/backup.json"); fake.failing.export_settings = "No such file or directory (os error 2)"');
    await button("Save a backup").click();
    await expect.poll(() => note.textContent()).toBe("No such file or directory (os error 2)");

    await drive(page, 'fake.dialogAnswers.push("/home/me/notes.txt")');
    await button("Load a backup").click();
    await expect.poll(() => note.textContent()).toBe("That file isn't a Vantorel backup");
    expect(await fake(page, "fake.settings.theme")).toBe("");

    // More than one path, or none, loads nothing.
    await drive(page, 'fake.dialogAnswers.push(["/home/me/other.json", "/home/me/backup.json"])');
    await stopClock(page);
    await button("Load a backup").click();
    await page.clock.runFor(1000);
    await button("Load a backup").click();
    await page.clock.runFor(1000);
    expect(await fake(page, 'fake.count("dialog.open")')).toBe(3);
    expect(await fake(page, 'fake.count("import_settings")')).toBe(1);
    await page.clock.resume();

    await drive(page, 'fake.dialogAnswers.push("/home/me/other.json")');
    await button("Load a backup").click();
    await expect.poll(() => note.textContent()).toBe("Backup loaded.");
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("rose");
  });

  it("restores the ready-made statuses, saying so in place of an old note, shows the version and the updates row, and the credit opens About", async () => {
    const mine = settings().statuses.filter((entry) => entry.group !== "Ready-made");
    const { page } = await openPage({ settings: settings({ statuses: mine }), shown: quietSnapshot });
    await page.locator(".credit").click();
    await page.getByText("Version 0.1.5").waitFor();
    // Scrolled as far as the page goes towards the About card.
    await expect
      .poll(() => page.evaluate(() => { const main = document.querySelector("main")!; return main.scrollTop > 0 && main.scrollTop + main.clientHeight >= main.scrollHeight - 1; }))
      .toBe(true);
    // Asked again while Settings is open, the credit scrolls there again.
    await page.evaluate(() => document.querySelector("main")!.scrollTo({ top: 0 }));
    await expect.poll(() => page.evaluate(() => document.querySelector("main")!.scrollTop)).toBe(0);
    await page.locator(".credit").click();
    await expect
      .poll(() => page.evaluate(() => { const main = document.querySelector("main")!; return main.scrollTop > 0 && main.scrollTop + main.clientHeight >= main.scrollHeight - 1; }))
      .toBe(true);
    expect(await page.locator("#about .row").textContent()).toBe("UpdatesUpdates download and install by themselves.Check now");
    const restore = page.getByRole("button", { name: "Restore ready-made statuses and rules" });
    await drive(page, 'fake.failing.restore_ready_made = "Permission denied (os error 13)"');
    await restore.click();
    await expect.poll(() => page.locator(".note").textContent()).toBe("Permission denied (os error 13)");
    await drive(page, "delete fake.failing.restore_ready_made");
    await restore.click();
    await until(page, "fake.settings.statuses.length === 3");
    await expect.poll(() => page.locator(".note").textContent()).toBe("Ready-made statuses and rules are back.");
    await page.getByRole("button", { name: "My statuses" }).click();
    await page.locator(".status-list .list-heading", { hasText: "Ready-made" }).waitFor();
  });

  it("puts the focus on About's heading when the credit sends there, so that Tab goes on in About", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot });
    const about = page.getByRole("heading", { name: "About", exact: true });
    const check = page.getByRole("button", { name: "Check now", exact: true });
    // By the keyboard from another page, by the keyboard on Settings itself, and by the mouse.
    const presses = [() => pressOn(page.locator(".credit")), () => pressOn(page.locator(".credit")), () => page.locator(".credit").click()];
    for (const [index, press] of presses.entries()) {
      await press();
      await expect.poll(() => hasFocus(about), `${index}: ${await focusedElement(page)}`).toBe(true);
      await page.keyboard.press("Tab");
      expect(await hasFocus(check), `${index}: ${await focusedElement(page)}`).toBe(true);
    }
  });

  it("tells a restore of the ready-made statuses each time it is pressed, after a backup's note", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot, files: { "/home/me/backup.json": JSON.stringify({ theme: "rose" }) } }, { page: "settings" });
    await page.getByRole("button", { name: "Load a backup" }).waitFor();
    await listenToLiveRegions(page);
    await drive(page, 'fake.dialogAnswers.push("/home/me/backup.json")');
    await page.getByRole("button", { name: "Load a backup" }).click();
    await expect.poll(() => toldTexts(page)).toContain("status: Backup loaded.");
    const restore = page.getByRole("button", { name: "Restore ready-made statuses and rules" });
    const back = "status: Ready-made statuses and rules are back.";
    for (const times of [1, 2]) {
      await restore.click();
      await until(page, `fake.count("restore_ready_made") === ${times}`);
      await expect.poll(async () => (await toldTexts(page)).filter((text) => text === back).length).toBe(times);
    }
    expect(await page.getByText("Backup loaded.").count()).toBe(0);
  });

  it("draws the Discord apps' radio buttons in the theme's own colours, at 3:1 against their line", async () => {
    const apps = [app(appId, "Chill Zone"), app("223456789012345678", "Other")];
    const { page } = await openPage({ settings: settings({ apps }), shown: quietSnapshot }, { page: "settings" });
    const radios = page.getByRole("radio");
    await radios.first().waitFor();
    expect(await radios.evaluateAll((all) => all.map((radio) => (radio as HTMLInputElement).checked))).toEqual([true, false]);
    for (const theme of ["midnight", "discord", "league", "rose", "sakura", "ocean", "forest", "sunset", "amoled"]) {
      const seen = await radios.first().evaluate((chosen, id) => {
        document.documentElement.dataset.theme = id;
        const other = document.querySelectorAll<HTMLInputElement>('input[type="radio"]')[1];
        const probe = document.createElement("div");
        document.body.append(probe);
        probe.style.color = "var(--accent-text)";
        const accent = getComputedStyle(probe).color;
        probe.remove();
        return {
          drawn: getComputedStyle(chosen).appearance,
          edge: getComputedStyle(chosen).borderTopColor,
          dot: getComputedStyle(chosen, "::before").backgroundColor,
          otherEdge: getComputedStyle(other).borderTopColor,
          otherDot: getComputedStyle(other, "::before").transform,
          line: getComputedStyle(chosen.closest(".app-line")!).backgroundColor,
          accent,
        };
      }, theme);
      expect(seen.drawn, theme).toBe("none");
      expect([seen.edge, seen.dot], theme).toEqual([seen.accent, seen.accent]);
      // The one not chosen shows no dot.
      expect(seen.otherDot, theme).toBe("matrix(0, 0, 0, 0, 0, 0)");
      for (const edge of [seen.edge, seen.otherEdge]) {
        expect(contrast(edge, seen.line), `${theme}: ${edge} on ${seen.line}`).toBeGreaterThanOrEqual(3);
      }
    }
  });

  it("rings the focused theme in a colour apart from the chosen theme's edge, in every theme", async () => {
    const themes = ["midnight", "discord", "league", "rose", "sakura", "ocean", "forest", "sunset", "amoled"];
    for (const theme of themes) {
      const { page, context } = await openPage({ settings: settings({ theme }), shown: quietSnapshot }, { page: "settings" });
      const chosen = page.locator('.theme-button[aria-pressed="true"]');
      await chosen.waitFor();
      const other = page.locator('.theme-button[aria-pressed="false"]').first();
      await other.focus();
      // Reached by the keyboard, as a person who sees the ring reaches it.
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      const seen = await other.evaluate((button) => {
        const chosenButton = document.querySelector('.theme-button[aria-pressed="true"]')!;
        return {
          visible: button.matches(":focus-visible"),
          ring: getComputedStyle(button).outlineColor,
          width: getComputedStyle(button).outlineWidth,
          edge: getComputedStyle(chosenButton).borderTopColor,
          card: getComputedStyle(button.closest(".card")!).backgroundColor,
        };
      });
      expect(seen.visible, theme).toBe(true);
      expect(seen.width, theme).toBe("2px");
      expect(contrast(seen.ring, seen.card), `${theme}: ring ${seen.ring} on ${seen.card}`).toBeGreaterThanOrEqual(3);
      expect(contrast(seen.ring, seen.edge), `${theme}: ring ${seen.ring} beside the chosen edge ${seen.edge}`).toBeGreaterThanOrEqual(1.5);
      await context.close();
    }
  });

  it("marks the current theme and paints each button in its own colours", async () => {
    const { page } = await openPage({ settings: settings({ theme: "" }), shown: quietSnapshot }, { page: "settings" });
    const buttons = page.locator(".theme-button");
    expect(await buttons.allTextContents()).toEqual(["Midnight", "Discord", "Hextech", "Rose", "Sakura", "Ocean", "Forest", "Sunset", "Pitch black"]);
    expect(await page.getByRole("group", { name: "Theme" }).getByRole("button", { pressed: true }).textContent()).toBe("Midnight");
    await page.getByRole("button", { name: "Hextech" }).click();
    await until(page, 'fake.settings.theme === "league"');
    expect(await page.getByRole("group", { name: "Theme" }).getByRole("button", { pressed: true }).textContent()).toBe("Hextech");
    expect(await page.locator('.theme-button[aria-pressed="false"]').count()).toBe(8);
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--accent").trim())).toBe("#c8aa6e");
  });
});
