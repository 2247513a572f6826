import { describe, expect, it } from "vitest";

import { previewChampionIcon, previewRankBadge } from "../../src/league";
import { contrast, description, drive, fake, focusedElement, hasFocus, openPage, pressOn, quietSnapshot, settings, stopClock, until, useBrowser } from "./harness";

useBrowser();

const navNames = ["Home", "My statuses", "Follow list", "Movies & shows", "League", "Settings"];

describe("navigation", () => {
  it("opens Home first and keeps the page last opened across a restart", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot });
    await expect.poll(() => page.locator("h1").textContent()).toBe("Home");
    const nav = page.locator(".nav-list").getByRole("button");
    expect(await nav.evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-label")))).toEqual(navNames);
    expect(await page.getByRole("button", { name: "Home", exact: true }).getAttribute("aria-current")).toBe("page");

    await page.getByRole("button", { name: "League", exact: true }).click();
    expect(await page.getByRole("button", { name: "League", exact: true }).getAttribute("aria-current")).toBe("page");
    await expect.poll(() => page.locator("h1").textContent()).toBe("League of Legends");
    expect(await page.evaluate(() => localStorage.getItem("page"))).toBe("league");

    await page.reload();
    await page.locator('main .page[data-page="league"]').waitFor({ state: "attached" });
    await page.getByRole("button", { name: "My statuses" }).click();
    await expect.poll(() => page.locator("h1").textContent()).toBe("My statuses");
  });

  it("shows only the frame and why when the settings cannot be read, the page once they arrive, and an unknown stored page stays empty", async () => {
    const { page } = await openPage({ settings: settings(), shown: null, failing: { get_settings: "broken" } }, { page: "nowhere" });
    await page.locator(".titlebar").waitFor();
    await until(page, 'fake.count("get_settings") === 1');
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("broken");
    expect(await page.locator("main .page").count()).toBe(0);
    await drive(page, `fake.emit("settings", fake.settings)`);
    await page.locator('main .page[data-page="nowhere"]').waitFor({ state: "attached" });
    expect(await page.locator("main .page").innerHTML()).toBe("");
  });
});

describe("the focus when the window opens", () => {
  it("starts at the current page's heading, so that a screen reader says where the person is", async () => {
    for (const entry of [
      { stored: {}, heading: "Home" },
      { stored: { page: "league" }, heading: "League of Legends" },
    ]) {
      const { page, context } = await openPage({ settings: settings(), shown: quietSnapshot }, entry.stored);
      const heading = page.getByRole("heading", { name: entry.heading, level: 1 });
      await expect.poll(() => hasFocus(heading), entry.heading).toBe(true);
      // Tab goes on from there into the page.
      await page.keyboard.press("Tab");
      expect(await focusedElement(page), entry.heading).not.toBe("nothing");
      expect(await hasFocus(heading), entry.heading).toBe(false);
      await context.close();
    }
  });

  it("leaves a focus put before the page came where it is", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot, hold: ["get_settings"] });
    const nav = page.getByRole("button", { name: "League", exact: true });
    await nav.focus();
    await drive(page, `fake.release("get_settings")`);
    // The drawing that shows the heading is the one that gives the first focus.
    await page.getByRole("heading", { name: "Home", level: 1 }).waitFor();
    expect(await hasFocus(nav)).toBe(true);
  });

  it("starts at the heading again when the window is shown with the focus on nothing, and keeps a control's", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "settings" });
    const heading = page.getByRole("heading", { name: "Settings", level: 1 });
    await expect.poll(() => hasFocus(heading)).toBe(true);
    // Hidden and shown again, as the window is by the tray.
    const hideAndShow = () =>
      page.evaluate(() => {
        for (const state of ["hidden", "visible"]) {
          Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
          document.dispatchEvent(new Event("visibilitychange"));
        }
      });
    const nav = page.getByRole("button", { name: "Home", exact: true });
    await nav.focus();
    await hideAndShow();
    expect(await hasFocus(nav), "a control that had the focus keeps it").toBe(true);

    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    expect(await focusedElement(page)).toBe("nothing");
    await hideAndShow();
    expect(await hasFocus(heading), "nothing had the focus").toBe(true);
  });
});

describe("status pill", () => {
  const cases: { name: string; apps: boolean; shown: object | null; text: string; tooltip: string; opens: string; source?: string }[] = [
    { name: "no snapshot", apps: true, shown: null, text: "", tooltip: "", opens: "Home" },
    { name: "no app", apps: false, shown: { ...quietSnapshot, showing: "x" }, text: "Set up your Discord app", tooltip: "", opens: "Settings" },
    { name: "error", apps: true, shown: { ...quietSnapshot, discordOpen: false, error: "No pipe" }, text: "Can't reach Discord", tooltip: "No pipe", opens: "Home" },
    { name: "closed", apps: true, shown: { ...quietSnapshot, discordOpen: false }, text: "Discord isn't open", tooltip: "", opens: "Home" },
    {
      name: "live",
      apps: true,
      shown: { ...quietSnapshot, showing: "Coding", source: "My rule with a long name" },
      text: "Showing on Discord",
      tooltip: "",
      opens: "Home",
      source: "My rule with a long name",
    },
    { name: "idle", apps: true, shown: quietSnapshot, text: "Connected, nothing showing", tooltip: "", opens: "Home" },
  ];
  for (const entry of cases) {
    it(`reads "${entry.text}" for ${entry.name}`, async () => {
      const base = entry.apps ? settings() : settings({ apps: [], defaultApp: "" });
      const { page } = await openPage({ settings: base, shown: entry.shown }, { page: "league" });
      await page.locator('main .page[data-page="league"]').waitFor({ state: "attached" });
      if (entry.shown) await until(page, 'fake.count("status_now") === 1');
      const pill = page.locator(".pill");
      await expect.poll(() => pill.locator(".pill-text").textContent()).toBe(entry.text);
      expect((await pill.getAttribute("title")) ?? "").toBe(entry.tooltip);
      // Named before the first snapshot too.
      expect(await page.getByRole("button", { name: entry.text || "Discord status", exact: true }).evaluate((element) => element.classList.contains("pill"))).toBe(true);
      expect(await page.locator(".source").count()).toBe(entry.source ? 1 : 0);
      if (entry.source) expect(await page.locator(".source").textContent()).toBe(entry.source);
      await pill.click();
      await expect.poll(() => page.locator("h1").first().textContent()).toBe(entry.opens);
    });
  }

  it("follows the shown event", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot });
    await expect.poll(() => page.locator(".pill-text").textContent()).toBe("Connected, nothing showing");
    await drive(page, `fake.emit("shown", { ...fake.shown, showing: "Coding", source: "Custom status" })`);
    await expect.poll(() => page.locator(".pill-text").textContent()).toBe("Showing on Discord");
  });
});

describe("saving", () => {
  it("shows a refusal in the banner until clicked or the next save succeeds, keeping the unsaved value", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot, failing: { save_settings: "Unknown mode" } });
    await page.getByRole("radio", { name: "Off", exact: true }).click();
    const banner = page.getByRole("alert");
    await expect.poll(() => banner.textContent()).toBe("Unknown mode");
    expect(await page.getByRole("radio", { name: "Off", exact: true }).getAttribute("aria-checked")).toBe("true");
    await banner.getByRole("button").click();
    expect(await page.getByRole("alert").count()).toBe(0);

    await page.getByRole("radio", { name: "One status" }).click();
    await expect.poll(() => page.getByRole("alert").count()).toBe(1);
    await drive(page, "delete fake.failing.save_settings");
    await page.getByRole("radio", { name: "Follow what I'm doing" }).click();
    await expect.poll(() => page.getByRole("alert").count()).toBe(0);
    expect(await fake(page, "fake.settings.mode")).toBe("follow");
  });

  it("shows a slow save at once and applies only the reply to the latest save", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot, hold: ["save_settings"] }, {}, undefined, Date.now());
    const mode = (name: string) => page.getByRole("radio", { name, exact: true }).getAttribute("aria-checked");
    await page.getByRole("radio", { name: "Off", exact: true }).click();
    await page.getByRole("radio", { name: "Follow what I'm doing" }).click();
    expect(await mode("Follow what I'm doing")).toBe("true");
    await until(page, "fake.held.length === 2");
    // Stopped, the clock runs all the page does about each reply and event before runFor returns.
    await stopClock(page);
    // An event the back end sent before it got to the page's saves must not undo them.
    await drive(page, `fake.emit("settings", { ...fake.settings, mode: "custom" })`);
    await page.clock.runFor(1000);
    expect(await mode("Follow what I'm doing")).toBe("true");
    // The latest save answers first; the older reply that comes after it is stale.
    await drive(page, `fake.release("save_settings", [1])`);
    await drive(page, `fake.release("save_settings")`);
    await page.clock.runFor(1000);
    expect(await mode("Follow what I'm doing")).toBe("true");
    await page.clock.resume();
    // Once nothing of the page's own is pending, events count again.
    await drive(page, `fake.holding.clear(); fake.emit("settings", { ...fake.settings, mode: "off" })`);
    await expect.poll(() => mode("Off")).toBe("true");
  });

  it("updates the open page at once when the tray changes the settings", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot });
    await page.getByRole("button", { name: "Pause for 1 hour" }).waitFor();
    await drive(page, `fake.emit("settings", { ...fake.settings, pausedUntil: Math.floor(Date.now() / 1000) + 1800 })`);
    await page.getByRole("button", { name: /^Resume \(paused until \d\d:\d\d\)$/ }).waitFor();
  });
});

describe("start-up", () => {
  it("listens before it asks, and a slower first reply does not undo what an event brought", async () => {
    const { page } = await openPage({ settings: settings({ theme: "ocean" }), shown: quietSnapshot, hold: ["get_settings", "status_now"] }, {}, undefined, Date.now());
    await until(page, "fake.held.length === 2");
    expect(await fake(page, '[fake.listening("settings"), fake.listening("shown")]')).toEqual([1, 1]);
    await stopClock(page);
    await drive(page, `fake.emit("settings", { ...fake.settings, theme: "rose" }); fake.emit("shown", { ...fake.shown, discordOpen: false })`);
    await drive(page, "fake.release()");
    // All the page does with the two replies, before runFor returns.
    await page.clock.runFor(1000);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("rose");
    expect(await page.locator(".pill-text").textContent()).toBe("Discord isn't open");
  });
});

describe("theme", () => {
  it("paints the stored theme first and leaves it alone when the settings cannot be read", async () => {
    const { page } = await openPage({ settings: settings(), failing: { get_settings: "broken" } }, { theme: "forest" }, undefined, Date.now());
    await until(page, 'fake.count("get_settings") === 1');
    // The failed reply, and all the page does with it, before runFor returns.
    await stopClock(page);
    await page.clock.runFor(1000);
    expect(await page.evaluate(() => [document.documentElement.dataset.theme, localStorage.getItem("theme")])).toEqual(["forest", "forest"]);
  });

  it("fades to a new theme, stores it, and does not fade to the theme it has", async () => {
    const { page } = await openPage({ settings: settings({ theme: "sunset" }), shown: quietSnapshot }, { theme: "sunset", page: "settings" }, undefined, Date.now());
    await page.getByRole("heading", { name: "Appearance" }).waitFor();
    const root = () => page.evaluate(() => [document.documentElement.dataset.theme, document.documentElement.classList.contains("theme-fade")]);
    expect(await root()).toEqual(["sunset", false]);
    // Each change of the theme is noted with whether the fade was on as it happened, so a slow
    // machine cannot miss the 400 ms fade.
    await page.evaluate(() => {
      const seen: [string | undefined, boolean, string][] = [];
      (window as unknown as { themesSeen: typeof seen }).themesSeen = seen;
      const root = document.documentElement;
      const card = document.querySelector(".card")!;
      const note = () => seen.push([root.dataset.theme, root.classList.contains("theme-fade"), getComputedStyle(card).transitionDuration]);
      new MutationObserver(note).observe(root, {
        attributes: true,
        attributeFilter: ["data-theme"],
      });
    });
    const seen = () => page.evaluate(() => (window as unknown as { themesSeen: [string, boolean, string][] }).themesSeen);
    await stopClock(page);
    await page.getByRole("button", { name: "Sunset" }).click();
    // The save, its reply and the settings it sends back, all before runFor returns; a fade
    // started on the way would still be on (it lasts 400 ms).
    await page.clock.runFor(100);
    expect(await fake(page, 'fake.count("save_settings")')).toBe(1);
    expect(await seen()).toEqual([]);
    expect(await root()).toEqual(["sunset", false]);
    await page.clock.resume();
    await page.getByRole("button", { name: "Pitch black" }).click();
    await expect.poll(async () => (await seen()).length).toBe(1);
    const [[theme, fading, transition]] = await seen();
    expect([theme, fading]).toEqual(["amoled", true]);
    expect(transition).toContain("0.35s");
    await expect.poll(root).toEqual(["amoled", false]);
    expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("amoled");
    expect(await fake(page, "fake.settings.theme")).toBe("amoled");
  });
});

describe("language", () => {
  const cases = [
    { label: "Srpski (latinica)", lang: "sr-Latn", home: "Početna", pill: "Povezano, ništa se ne prikazuje", settingsHeading: "Podešavanja" },
    { label: "Српски (ћирилица)", lang: "sr-Cyrl", home: "Почетна", pill: "Повезано, ништа се не приказује", settingsHeading: "Подешавања" },
    { label: "English", lang: "en", home: "Home", pill: "Connected, nothing showing", settingsHeading: "Settings" },
  ];
  it("redraws every text at once in the chosen language, keeping the picker's labels as written", async () => {
    const { page } = await openPage({ settings: settings({ lang: "sr" }), shown: quietSnapshot }, { page: "settings" });
    for (const entry of cases) {
      await page.locator(".settings-page .field").first().getByRole("combobox").click();
      const options = page.getByRole("option");
      expect(await options.allTextContents()).toEqual(["English", "Srpski (latinica)", "Српски (ћирилица)"]);
      await options.filter({ hasText: entry.label }).click();
      await expect.poll(() => page.locator("h1").textContent()).toBe(entry.settingsHeading);
      expect(await page.evaluate(() => document.documentElement.lang)).toBe(entry.lang);
      expect(await page.locator(".pill-text").textContent()).toBe(entry.pill);
      expect(await page.locator("nav .nav-label").first().textContent()).toBe(entry.home);
    }
    expect(await fake(page, "fake.settings.lang")).toBe("en");
  });
});

describe("for the keyboard and a screen reader", () => {
  const themeIds = ["midnight", "discord", "league", "rose", "sakura", "ocean", "forest", "sunset", "amoled"];

  it("draws the focus ring at 3:1 or more against every surface of every theme, the chosen mode's too", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot });
    const chosen = page.getByRole("radio", { name: "One status" });
    await pressOn(page.getByRole("radio", { name: "Follow what I'm doing" }), "ArrowRight");
    await until(page, 'fake.settings.mode === "custom"');
    for (const theme of themeIds) {
      const seen = await chosen.evaluate((radio, id) => {
        document.documentElement.dataset.theme = id;
        const probe = document.createElement("div");
        document.body.append(probe);
        const resolve = (colour: string) => {
          probe.style.color = colour;
          return getComputedStyle(probe).color;
        };
        const surfaces = ["--bg", "--sidebar", "--surface", "--surface-2", "--surface-hover"].map((name) => resolve(`var(${name})`));
        probe.remove();
        const ring = getComputedStyle(radio);
        return {
          visible: radio.matches(":focus-visible"),
          style: ring.outlineStyle,
          width: ring.outlineWidth,
          ring: ring.outlineColor,
          surfaces,
          around: getComputedStyle(radio.parentElement!).backgroundColor,
        };
      }, theme);
      expect(seen.visible, theme).toBe(true);
      expect([seen.style, seen.width], theme).toEqual(["solid", "2px"]);
      for (const surface of [...seen.surfaces, seen.around]) {
        expect(contrast(seen.ring, surface), `${theme}: ${seen.ring} on ${surface}`).toBeGreaterThanOrEqual(3);
      }
    }
  });

  it("draws the title bar buttons' focus ring inside them, where neither the window's edge nor the page cuts it", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot });
    for (const name of ["Minimise", "Maximise", "Close"]) {
      const button = page.locator(".titlebar").getByRole("button", { name, exact: true });
      await button.focus();
      // Reached by the keyboard, as a person who sees the ring reaches it.
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      const seen = await button.evaluate((element) => {
        const style = getComputedStyle(element);
        const box = element.getBoundingClientRect();
        const bar = element.closest(".titlebar")!.getBoundingClientRect();
        return {
          focused: element === document.activeElement && element.matches(":focus-visible"),
          style: style.outlineStyle,
          // How far the ring reaches out of the button: none of it may.
          reach: parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth),
          inBar: box.top >= bar.top && box.bottom <= bar.bottom,
          ring: style.outlineColor,
          bar: getComputedStyle(element.closest(".titlebar")!).backgroundColor,
        };
      });
      expect(seen.focused, name).toBe(true);
      expect(seen.style, name).toBe("solid");
      expect(seen.reach, name).toBeLessThanOrEqual(0);
      expect(seen.inBar, name).toBe(true);
      expect(contrast(seen.ring, seen.bar), name).toBeGreaterThanOrEqual(3);
    }
  });

  it("names the navigation Pages, and tells the status pill's changes to a screen reader", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot });
    for (const name of navNames) expect(await page.getByRole("navigation", { name: "Pages" }).getByRole("button", { name, exact: true }).count(), name).toBe(1);
    const told = page.getByRole("navigation", { name: "Pages" }).getByRole("status");
    await expect.poll(() => told.textContent()).toBe("Connected, nothing showing");
    await drive(page, `fake.emit("shown", { ...fake.shown, discordOpen: false })`);
    await expect.poll(() => told.textContent()).toBe("Discord isn't open");
    await drive(page, `fake.emit("shown", { ...fake.shown, discordOpen: true, showing: "Coding" })`);
    await expect.poll(() => told.textContent()).toBe("Showing on Discord");
  });

  it("shows tooltips in the narrow sidebar only, where its pill keeps a short text", async () => {
    const cases = [
      { width: 1240, tooltip: null, shortVisible: false, labelVisible: true },
      { width: 900, tooltip: "Home", shortVisible: true, labelVisible: false },
    ];
    for (const entry of cases) {
      const { page, context } = await openPage({ settings: settings(), shown: { ...quietSnapshot, discordOpen: false } }, {}, { width: entry.width, height: 700 });
      const home = page.getByRole("button", { name: "Home", exact: true });
      await home.waitFor();
      expect(await home.getAttribute("title"), `${entry.width}`).toBe(entry.tooltip);
      const pill = page.locator(".pill");
      await expect.poll(() => pill.locator(".pill-text").textContent()).toBe("Discord isn't open");
      expect(await pill.locator(".pill-short").isVisible(), `${entry.width}`).toBe(entry.shortVisible);
      expect(await pill.locator(".pill-text").isVisible(), `${entry.width}`).toBe(entry.labelVisible);
      if (entry.shortVisible) expect(await pill.locator(".pill-short").textContent()).toBe("Closed");
      expect(await page.getByRole("button", { name: "Discord isn't open", exact: true }).count()).toBe(1);
      await context.close();
    }
  });

  it("puts the focus on the next page's heading when a link in the page opens it", async () => {
    const { page } = await openPage({ settings: settings({ mode: "follow" }), shown: quietSnapshot }, {}, undefined, Date.now());
    await pressOn(page.getByRole("button", { name: "follow list", exact: true }));
    await expect.poll(() => hasFocus(page.getByRole("heading", { name: "Follow list", level: 1 }))).toBe(true);
    // From the sidebar the focus stays on its button, also once the page has done all it does
    // after a change of page and the wait for a focus target that never comes has run out.
    const nav = page.getByRole("button", { name: "League", exact: true });
    await stopClock(page);
    await pressOn(nav);
    await page.clock.runFor(11_000);
    expect(await page.getByRole("heading", { name: "League of Legends", level: 1 }).count()).toBe(1);
    expect(await hasFocus(nav)).toBe(true);
  });

  it("ties each switch to its hint", async () => {
    const cases = [
      { page: "settings", name: "Closing the window keeps it running in the tray", hint: "Right-click the tray icon to switch status, pause, or quit." },
      { page: "league", name: "Rank", hint: "Your Solo/Duo rank badge, and {rank}" },
    ];
    for (const entry of cases) {
      const { page, context } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: entry.page });
      const toggle = page.getByRole("switch", { name: entry.name, exact: true });
      await toggle.waitFor();
      expect(await description(toggle), entry.name).toBe(entry.hint);
      await context.close();
    }
  });

  it("keeps texts readable and whole: an off rule's summary, League's phases at 1280 px, placeholders and League's fill-ins", async () => {
    const rules = [{ id: "rule-off", kind: "media", on: false, name: "Music", exes: [], matches: "", strip: "", home: "site", timerPerPage: true, status: "", appId: "", ready: "" }];
    const { page } = await openPage({ settings: settings({ rules }), shown: quietSnapshot }, { page: "follow" }, { width: 1280, height: 820 });
    const summary = page.locator(".rule-row.off .rule-summary");
    // The page fades in when it opens: measure once that has ended.
    await summary.evaluate((element) => Promise.all(element.ownerDocument.getAnimations().filter((animation) => (animation as CSSAnimation).animationName === "enter").map((animation) => animation.finished)));
    const seen = await summary.evaluate((element) => {
      let opacity = 1;
      for (let at: Element | null = element; at; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
      return { opacity, colour: getComputedStyle(element).color, background: getComputedStyle(element.closest(".rule-row")!).backgroundColor };
    });
    expect(seen.opacity).toBe(1);
    expect(contrast(seen.colour, seen.background)).toBeGreaterThanOrEqual(4.5);

    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByRole("button", { name: "Type it in myself (website)" }).click();
    const field = page.getByRole("textbox", { name: "When a tab's title has" });
    const placeholder = await field.evaluate((input) => {
      const own = getComputedStyle(input, "::placeholder");
      return { style: own.fontStyle, colour: own.color, text: getComputedStyle(input).color };
    });
    expect(placeholder.style).toBe("italic");
    expect(placeholder.colour).not.toBe(placeholder.text);

    await page.getByRole("button", { name: "League", exact: true }).click();
    const phases = page.getByRole("radiogroup", { name: "What it says" }).getByRole("radio");
    await phases.first().waitFor();
    const lines = await phases.evaluateAll((buttons) =>
      buttons.map((button) => {
        const range = document.createRange();
        range.selectNodeContents(button);
        return new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.top))).size;
      }),
    );
    expect(lines).toEqual([1, 1, 1, 1, 1, 1, 1]);
    // League's fill-ins are there to read, not to press.
    const fillIns = page.locator(".league-form .fill-ins");
    expect(await fillIns.getByText("{champion}").count()).toBe(1);
    expect(await fillIns.getByRole("button").count()).toBe(0);
  });
});

describe("own resources only", () => {
  it("loads nothing from outside its own origin and runs under its content policy", async () => {
    const opened = await openPage({ settings: settings(), shown: quietSnapshot }, {}, undefined, Date.now());
    const { page } = opened;
    await page.locator("h1").waitFor();
    // Each page is drawn, with everything it asks for and draws after its first drawing (the
    // page's clock stopped: runFor returns once all of that is done).
    await stopClock(page);
    for (const name of navNames) {
      await page.getByRole("button", { name, exact: true }).click();
      await page.clock.runFor(1000);
      expect(await page.locator(".main h1").count(), name).toBe(1);
    }
    await page.clock.resume();
    await page.getByRole("button", { name: "Settings", exact: true }).click();
    await page.locator(".settings-page .field").first().getByRole("combobox").click();
    await page.keyboard.press("Escape");
    const policy = await page.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute("content");
    expect(policy).toContain("script-src 'self'");
    expect(policy).toContain("default-src 'none'");
    // An inline script is refused.
    const ran = await page.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "window.inlineRan = true";
      document.head.append(script);
      return (window as unknown as { inlineRan?: boolean }).inlineRan === true;
    });
    expect(ran).toBe(false);
    opened.errors.splice(0);
    // Only the League page's preview, which shows the League client's own pictures (the
    // browser asks for them on its own time, so they are waited for).
    await expect.poll(() => opened.external).toEqual([previewChampionIcon, previewRankBadge]);
  });
});
