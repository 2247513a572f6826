import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { describedByLiveRegion } from "./described";
import {
  appId,
  description,
  drive,
  fake,
  focusedElement,
  hasFocus,
  listenToLiveRegions,
  openPage,
  pressOn,
  pressShiftTabAsWebKitGtk,
  quietSnapshot,
  settings,
  status,
  stopClock,
  toldTexts,
  until,
  useBrowser,
} from "./harness";

useBrowser();

function manyStatuses(count: number) {
  return Array.from({ length: count }, (_, index) => status(`mine-${index}`, { name: `Status ${index}` }));
}

describe("Select", () => {
  it("opens, moves and picks by keyboard, and Escape gives the focus back", async () => {
    const { page } = await openPage({ settings: settings({ mode: "custom", status: "" }), shown: quietSnapshot });
    const picker = page.locator(".card").filter({ hasText: "What to show" }).locator(".field").getByRole("combobox");
    await pressOn(picker, "ArrowDown");
    expect(await picker.getAttribute("aria-expanded")).toBe("true");
    // Ten options or fewer: no search box. Groups head the user's and the ready-made statuses.
    expect(await page.locator(".select-search").count()).toBe(0);
    expect(await page.locator(".select-group").allTextContents()).toEqual(["Your statuses", "Ready-made"]);
    expect(await page.locator(".select-option.active .select-label").textContent()).toBe("Pick one…");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    expect(await page.locator(".select-option.active .select-label").textContent()).toBe("Reading");
    await page.keyboard.press("Escape");
    expect(await page.locator(".select-list").count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-haspopup"))).toBe("listbox");

    await page.keyboard.press("Enter");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await until(page, 'fake.settings.status === "mine-one"');
    expect(await picker.textContent()).toContain("Coding");
    // Chosen rows say so; hints show details and state.
    await picker.click();
    expect(await page.getByRole("option", { selected: true }).locator(".select-label").textContent()).toBe("Coding");
    expect(await page.getByRole("option", { name: /Coding/ }).locator(".select-hint").textContent()).toBe("Writing tests · in the page");
    await page.mouse.click(5, 300);
    expect(await page.locator(".select-list").count()).toBe(0);
    expect(await fake(page, "fake.settings.status")).toBe("mine-one");
  });

  it("searches when it has more than ten options", async () => {
    for (const [count, search] of [
      [8, false],
      [9, true],
    ] as const) {
      // The picker has "None" and the ready-made status besides these.
      const { page, context } = await openPage({ settings: settings({ statuses: [...manyStatuses(count), status("ready-a", { group: "Ready-made" })] }), shown: quietSnapshot });
      const picker = page.locator(".card").filter({ hasText: "What to show" }).locator(".field").getByRole("combobox");
      await picker.click();
      expect(await page.locator(".select-search").count()).toBe(search ? 1 : 0);
      if (search) {
        expect(await page.evaluate(() => document.activeElement?.className)).toBe("select-search");
        await page.keyboard.type("status 7");
        expect(await page.locator(".select-label").allTextContents()).toEqual(["Status 7"]);
        await page.keyboard.press("Enter");
        await until(page, 'fake.settings.status === "mine-7"');
        await picker.click();
        await page.keyboard.type("zz");
        expect(await page.locator(".select-empty").textContent()).toBe("Nothing matches");
      }
      await context.close();
    }
  });

  it("opens upwards near the bottom of the window and downwards with room below", async () => {
    const { page } = await openPage({ settings: settings({ idle: { on: true, minutes: 5, status: "" } }), shown: quietSnapshot }, { page: "settings" }, { width: 1240, height: 700 });
    const picker = page.locator(".field").filter({ hasText: "Show" }).getByRole("combobox");
    const language = page.locator(".field").filter({ hasText: "Language" }).getByRole("combobox");
    // The page as the settings draw it, not as it stands before they have come, and once it has
    // come in (it slides up as it appears, and a click waits for its target to stand still).
    await page.getByRole("switch", { name: "Change my status when I'm away", checked: true }).waitFor();
    await page.evaluate(() => Promise.all(document.querySelector(".page")!.getAnimations().map((animation) => animation.finished)).then(() => undefined));
    // Scrolls the page so that the bottom of `field` stands `from_bottom` px above the window's,
    // and stays there: scrolled again until three reads in a row find it in place.
    const place = async (label: string, fromBottom: number) => {
      for (let inPlace = 0, tries = 0; inPlace < 3; tries++) {
        expect(tries).toBeLessThan(100);
        const off = await page.evaluate(
          ({ label, fromBottom }) => {
            const main = document.querySelector("main")!;
            const field = [...document.querySelectorAll(".field")].find((element) => element.textContent?.startsWith(label))!;
            const off = field.getBoundingClientRect().bottom - (window.innerHeight - fromBottom);
            main.scrollTop += off;
            return off;
          },
          { label, fromBottom },
        );
        inPlace = Math.abs(off) < 1 ? inPlace + 1 : 0;
      }
    };
    await place("Language", 400);
    await language.click();
    // Where the button and its list stood, should the list open the wrong way.
    const where = JSON.stringify([await language.boundingBox(), await page.locator(".select-list").boundingBox()]);
    expect(await page.locator(".select-list.up").count(), where).toBe(0);
    const languageBox = (await language.boundingBox())!;
    const below = (await page.locator(".select-list").boundingBox())!;
    expect(below.y).toBeCloseTo(languageBox.y + languageBox.height + 4, 0);
    await page.keyboard.press("Escape");

    await place("Show", 60);
    const box = (await picker.boundingBox())!;
    expect(700 - (box.y + box.height) - 12).toBeLessThan(220);
    await picker.click();
    expect(await page.locator(".select-list.up").count()).toBe(1);
    const list = (await page.locator(".select-list").boundingBox())!;
    const now = (await picker.boundingBox())!;
    expect(list.y + list.height).toBeCloseTo(now.y - 4, 0);
  });
});

describe("Select for keyboard and screen reader", () => {
  // What the focused element says: its role, its name, whether its list is open, and the
  // option its active descendant names (role and label).
  const focused = (page: Page) =>
    page.evaluate(() => {
      const element = document.activeElement as HTMLElement;
      const active = document.getElementById(element.getAttribute("aria-activedescendant") ?? "");
      return {
        role: element.getAttribute("role"),
        expanded: element.getAttribute("aria-expanded"),
        option: active ? `${active.getAttribute("role")}: ${active.querySelector(".select-label")?.textContent}` : null,
      };
    });
  const cases = [
    { name: "a few options in a field", page: "home", setup: settings({ mode: "custom", status: "mine-one" }), label: "Status", first: "Coding", next: "Reading" },
    { name: "many options with a search box", page: "home", setup: settings({ mode: "custom", status: "", statuses: manyStatuses(12) }), label: "Status", first: "Pick one…", next: "Status 0", search: true },
    { name: "a picker outside a field", page: "follow", setup: settings(), label: "Type", first: "Everything", next: "Movie / show" },
    { name: "the first of two pickers side by side", page: "statuses", setup: settings(), label: "Type", first: "Playing", next: "Watching" },
  ];
  for (const entry of cases) {
    it(`names the focused element, its active option and hands Tab on: ${entry.name}`, async () => {
      const { page } = await openPage({ settings: entry.setup, shown: quietSnapshot }, { page: entry.page }, undefined, Date.now());
      const picker = page.getByRole("combobox", { name: entry.label, exact: true });
      // The control Tab reaches from the closed picker.
      await pressOn(picker, "Tab");
      await page.evaluate(() => document.activeElement?.setAttribute("data-after-picker", ""));
      expect(await page.evaluate(() => document.activeElement?.closest(".select-list"))).toBe(null);

      await pressOn(picker, "ArrowDown");
      await page.getByRole("listbox", { name: entry.label, exact: true }).waitFor();
      // The focused element is the combobox, named by the label alone, naming the active option.
      expect(await focused(page)).toEqual({ role: "combobox", expanded: "true", option: `option: ${entry.first}` });
      expect(await page.getByRole("combobox", { name: entry.label, exact: true }).and(page.locator(":focus")).count()).toBe(1);
      expect(await page.evaluate(() => document.activeElement?.classList.contains("select-search"))).toBe(!!entry.search);
      await page.keyboard.press("ArrowDown");
      expect((await focused(page)).option).toBe(`option: ${entry.next}`);

      const before = await fake(page, "fake.calls.length");
      await stopClock(page);
      await page.keyboard.press("Tab");
      expect(await page.evaluate(() => document.activeElement?.hasAttribute("data-after-picker"))).toBe(true);
      expect(await page.locator(".select-list").count()).toBe(0);
      expect(await picker.getAttribute("aria-expanded")).toBe("false");
      // Tab picks nothing, not even a change saved a while after it (the page's clock stopped,
      // runFor returns once all that comes due in that time has run).
      await page.clock.runFor(1000);
      expect(await fake(page, "fake.calls.slice(" + before + ').filter((call) => call.name === "save_settings").length')).toBe(0);
      await page.clock.resume();

      // Shift+Tab as WebKitGTK gives it, by its code alone, closes the list as well, with the
      // focus on the picker, from where the web view goes on to the control before it.
      await pressOn(picker, "ArrowDown");
      await page.getByRole("listbox", { name: entry.label, exact: true }).waitFor();
      await pressShiftTabAsWebKitGtk(page);
      expect(await page.locator(".select-list").count()).toBe(0);
      expect(await picker.getAttribute("aria-expanded")).toBe("false");
      expect(await hasFocus(picker), `the focus is on ${await focusedElement(page)}`).toBe(true);

      // The focus put anywhere else closes it too.
      await pressOn(picker, "ArrowDown");
      await page.getByRole("listbox", { name: entry.label, exact: true }).waitFor();
      await page.getByRole("button", { name: "Settings", exact: true }).focus();
      expect(await page.locator(".select-list").count()).toBe(0);
      expect(await picker.getAttribute("aria-expanded")).toBe("false");
    });
  }
});

describe("ContextMenu from the keyboard", () => {
  const cases = [
    { name: "a Home tile, Shift+F10", page: "home", element: ".tile", key: "Shift+F10", first: "Show now", menu: "Coding" },
    { name: "a status in the list, the Menu key", page: "statuses", element: ".status-entry", key: "ContextMenu", first: "Show now", menu: "Coding" },
    { name: "a follow list row, Shift+F10", page: "follow", element: ".rule-open", key: "Shift+F10", first: "Edit", menu: "Code" },
  ];
  const rule = { id: "rule-a", kind: "app", on: true, name: "Code", exes: ["code"], matches: "", strip: "", home: "site", timerPerPage: true, status: "", appId: "", ready: "" };
  for (const entry of cases) {
    it(`opens at the element, named after it, and gives the focus back: ${entry.name}`, async () => {
      const { page } = await openPage({ settings: settings({ rules: [rule] }), shown: quietSnapshot }, { page: entry.page });
      const element = page.locator(entry.element).first();
      await element.focus();
      const isFocused = () => element.evaluate((node) => node === document.activeElement);
      await page.keyboard.press(entry.key);
      const menu = page.getByRole("menu");
      await menu.waitFor();
      // At the element, not in a corner of the window; the first item has the focus.
      const box = (await element.boundingBox())!;
      const at = (await menu.boundingBox())!;
      expect(at.x).toBeGreaterThanOrEqual(box.x);
      expect(at.x).toBeLessThan(box.x + box.width);
      expect(at.y).toBeGreaterThanOrEqual(box.y);
      expect(at.y).toBeLessThan(box.y + box.height);
      expect(await page.evaluate(() => document.activeElement?.textContent)).toBe(entry.first);
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
      expect(await isFocused()).toBe(true);

      // After a command the focus is back on the element too.
      await page.keyboard.press(entry.key);
      await menu.waitFor();
      await page.keyboard.press("End");
      await page.keyboard.press("Home");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowUp");
      const command = await page.evaluate(() => document.activeElement?.textContent);
      await page.keyboard.press("Enter");
      await menu.waitFor({ state: "detached" });
      expect(command).toBe(entry.first);
      expect(await isFocused(), `after ${command}`).toBe(true);

      // Tab leaves the menu for the control after the element.
      await page.keyboard.press("Tab");
      await page.evaluate(() => document.activeElement?.setAttribute("data-after-element", ""));
      await element.focus();
      await page.keyboard.press(entry.key);
      await menu.waitFor();
      await page.keyboard.press("Tab");
      await menu.waitFor({ state: "detached" });
      expect(await page.evaluate(() => document.activeElement?.hasAttribute("data-after-element"))).toBe(true);

      // The menu is named after its element.
      await element.focus();
      await page.keyboard.press(entry.key);
      await menu.waitFor();
      expect(await menu.getAttribute("aria-label")).toBe(entry.menu);

      // Shift+Tab leaves it for the control before the element; as WebKitGTK gives it, by its
      // code alone, it closes the menu with the focus on the element, from where the web view
      // goes on.
      await page.keyboard.press("Shift+Tab");
      await menu.waitFor({ state: "detached" });
      await page.evaluate(() => document.activeElement?.setAttribute("data-before-element", ""));
      expect(await isFocused()).toBe(false);
      await element.focus();
      await page.keyboard.press(entry.key);
      await menu.waitFor();
      await pressShiftTabAsWebKitGtk(page);
      await menu.waitFor({ state: "detached" });
      expect(await isFocused(), `the focus is on ${await focusedElement(page)}`).toBe(true);

      // The focus put anywhere else takes the menu away.
      await page.keyboard.press(entry.key);
      await menu.waitFor();
      await page.getByRole("button", { name: "Settings", exact: true }).focus();
      await menu.waitFor({ state: "detached" });
    });
  }

  it("stays open for a scroll that came before it opened, and closes for one after", async () => {
    const { page } = await openPage({ settings: settings({ status: "mine-one" }), shown: quietSnapshot }, {}, { width: 1000, height: 600 });
    await page.locator(".tile").first().waitFor();
    // The scroll event of a scroll made just before the right-click comes with the next frame,
    // after the menu is already listening (as on a busy machine, when frames come late).
    await page.evaluate(() => {
      const main = document.querySelector("main")!;
      main.scrollTop = main.scrollHeight;
      const tile = document.querySelector(".tile")!;
      const box = tile.getBoundingClientRect();
      tile.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.top + 20, button: 2 }));
    });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    expect(await page.getByRole("menu").count()).toBe(1);
    await page.evaluate(() => {
      document.querySelector("main")!.scrollTop = 0;
    });
    await page.getByRole("menu").waitFor({ state: "detached" });
  });
});

describe("ContextMenu", () => {
  it("asks for a second click before deleting and forgets it when closed", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot });
    const tile = page.locator(".tile").filter({ hasText: "Reading" });
    await tile.click({ button: "right" });
    const menu = page.getByRole("menu");
    expect(await menu.getByRole("menuitem").allTextContents()).toEqual(["Show now", "Edit", "Duplicate", "Delete"]);
    await menu.getByRole("menuitem", { name: "Delete" }).click();
    expect(await menu.getByRole("menuitem", { name: "Click again to delete" }).count()).toBe(1);
    await page.keyboard.press("Escape");
    expect(await page.getByRole("menu").count()).toBe(0);

    await tile.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Delete" }).click();
    await page.getByRole("menu").click({ button: "right", position: { x: 4, y: 4 } });
    expect(await page.getByRole("menu").count()).toBe(1);
    await page.getByRole("menuitem", { name: "Click again to delete" }).click();
    expect(await page.getByRole("menu").count()).toBe(0);
    await until(page, "fake.settings.statuses.length === 2");
    expect(await page.locator(".tile").count()).toBe(1);
  });

  it("is used by keyboard, stays inside the window, and closes on a press outside", async () => {
    const { page } = await openPage({ settings: settings({ status: "mine-one" }), shown: quietSnapshot }, {}, { width: 1000, height: 700 });
    const tile = page.locator(".tile").first();
    const box = (await tile.boundingBox())!;
    await page.mouse.click(990, Math.min(690, box.y + 20), { button: "right" });
    expect(await page.getByRole("menu").count()).toBe(0);
    await tile.click({ button: "right", position: { x: box.width - 2, y: 10 } });
    const menu = (await page.getByRole("menu").boundingBox())!;
    expect(menu.x + menu.width).toBeLessThanOrEqual(1000 - 8 + 0.5);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toContain("Stop showing");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toContain("Duplicate");
    await page.keyboard.press("Enter");
    await until(page, "fake.settings.statuses.length === 4");
    expect(await fake(page, "fake.settings.statuses[0].name")).toBe("Coding (copy)");
    await page.locator(".tile").first().click({ button: "right" });
    await page.mouse.click(5, 5);
    expect(await page.getByRole("menu").count()).toBe(0);
  });

  it("leaves right-clicks in text fields to the browser and shows none on plain text", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "statuses" });
    const prevented = (selector: string) =>
      page.evaluate((target) => {
        const element = document.querySelector(target)!;
        const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
        element.dispatchEvent(event);
        return event.defaultPrevented;
      }, selector);
    expect(await prevented("h1")).toBe(true);
    expect(await prevented("input.name-input")).toBe(false);
    expect(await page.getByRole("menu").count()).toBe(0);
  });
});

describe("Discord apps editor", () => {
  const other = "223456789012345678";
  it("keeps digits, names valid ids once, and adds only a named id not in the list yet", async () => {
    const { page } = await openPage({ settings: settings({ apps: [], defaultApp: "" }), shown: quietSnapshot, appNames: { [other]: "Movie Night" } }, { page: "settings" }, undefined, Date.now());
    const input = page.getByLabel("Application ID", { exact: true });
    const add = page.getByRole("button", { name: "Add", exact: true });
    const hint = page.locator(".app-name-hint");
    await input.waitFor();
    // The page's time moves only as the test moves it: what it has asked after each runFor, and
    // what it has not, is the same however long the typing takes here.
    await stopClock(page);
    await input.pressSequentially("1234 5678 9012 34");
    expect(await input.inputValue()).toBe("12345678901234");
    expect(await add.isDisabled()).toBe(true);
    // Too short to be an id, said once the person is done typing.
    await input.press("Enter");
    await expect.poll(() => hint.textContent()).toBe("Not an app ID");
    expect(await add.isDisabled()).toBe(true);

    await input.fill("");
    await input.pressSequentially("999999999999999");
    await page.clock.runFor(1000);
    expect(await hint.textContent()).toBe("Discord doesn't know that application ID");
    expect(await add.isDisabled()).toBe(true);

    await input.fill(other);
    await page.clock.runFor(1000);
    expect(await hint.textContent()).toBe("Shows as “Movie Night”");
    await input.fill("");
    await input.fill(other);
    await page.clock.runFor(1000);
    expect(await hint.textContent()).toBe("Shows as “Movie Night”");
    expect(await fake(page, `fake.calls.filter((call) => call.name === "discord_app_name" && call.args.id === "${other}").length`)).toBe(1);
    await input.press("Enter");
    await page.clock.runFor(1000);
    expect(await fake(page, "[fake.settings.apps, fake.settings.defaultApp]")).toEqual([[{ id: other, name: "Movie Night" }], other]);
    expect(await input.inputValue()).toBe("");
    // An id already in the list cannot be added again.
    await input.fill(other);
    await page.clock.runFor(1000);
    expect(await hint.textContent()).toBe("Shows as “Movie Night”");
    expect(await add.isDisabled()).toBe(true);
    await input.fill("");
    // The failed id typed again is not asked again at once.
    await input.fill("999999999999999");
    await page.clock.runFor(1000);
    expect(await hint.textContent()).toBe("Discord doesn't know that application ID");
    expect(await fake(page, `fake.calls.filter((call) => call.args.id === "999999999999999").length`)).toBe(1);
  });

  it("asks for a typed id once it stands still for 400 ms, and asks a failed one again after a minute", async () => {
    const start = Date.parse("2026-03-02T10:00:00Z");
    const { page } = await openPage({ settings: settings({ apps: [], defaultApp: "" }), shown: quietSnapshot, appNames: { [other]: "Movie Night" } }, { page: "settings" }, undefined, start);
    const input = page.getByLabel("Application ID", { exact: true });
    await input.waitFor();
    // The page's time stands still unless the test moves it.
    await stopClock(page);
    const asked = () => fake<string[]>(page, 'fake.calls.filter((call) => call.name === "discord_app_name").map((call) => call.args.id)');
    const hint = page.locator(".app-name-hint");

    // On the way to 18 digits the field holds valid ids of 15, 16 and 17 digits too.
    await input.pressSequentially(other);
    await page.clock.runFor(300);
    expect(await asked()).toEqual([]);
    await page.clock.runFor(500);
    await expect.poll(() => hint.textContent()).toBe("Shows as “Movie Night”");
    expect(await asked()).toEqual([other]);

    const bad = "999999999999999";
    const typeAgain = async () => {
      await input.fill("");
      await input.fill(bad);
      await page.clock.runFor(1000);
      await expect.poll(() => hint.textContent()).toBe("Discord doesn't know that application ID");
    };
    await typeAgain();
    await page.clock.runFor(50_000);
    await typeAgain();
    expect(await asked()).toEqual([other, bad]);
    await page.clock.runFor(10_000);
    await typeAgain();
    expect(await asked()).toEqual([other, bad, bad]);
  });

  it("hands the default on when it is removed and clears the statuses and rules that named it", async () => {
    const rule = { id: "rule-a", kind: "app", on: true, name: "Code", exes: ["code"], matches: "", strip: "", home: "site", timerPerPage: true, status: "", appId: other, ready: "" };
    const start = settings({
      apps: [{ id: appId, name: "Chill Zone" }, { id: other, name: "Movie Night" }],
      defaultApp: appId,
      statuses: [status("mine-one", { appId }), status("mine-two", { appId: other })],
      rules: [rule],
    });
    const { page } = await openPage({ settings: start, shown: quietSnapshot }, { page: "settings" });
    const lines = page.locator(".app-line");
    expect(await lines.first().locator(".badge").textContent()).toBe("Default");
    await lines.first().getByRole("button", { name: "Remove Chill Zone" }).click();
    await until(page, "fake.settings.apps.length === 1");
    expect(await fake(page, "[fake.settings.defaultApp, fake.settings.statuses.map((s) => s.appId)]")).toEqual([other, ["", other]]);
    await page.getByRole("radio", { name: "Movie Night" }).waitFor();
    expect(await page.getByRole("radio", { name: "Movie Night" }).isChecked()).toBe(true);
    await lines.first().getByRole("button", { name: "Remove Movie Night" }).click();
    await until(page, "fake.settings.apps.length === 0");
    expect(await fake(page, "[fake.settings.defaultApp, fake.settings.statuses.map((s) => s.appId), fake.settings.rules[0].appId]")).toEqual(["", ["", ""], ""]);
    // Without apps the pill asks for one, and Home offers the compact editor.
    await expect.poll(() => page.locator(".pill-text").textContent()).toBe("Set up your Discord app");
    await page.locator(".pill").click();
    await drive(page, "0");
    expect(await page.locator("h1").textContent()).toBe("Settings");
    await page.getByRole("button", { name: "Home", exact: true }).click();
    await page.getByRole("heading", { name: "First, connect your own Discord app" }).waitFor();
    expect(await page.locator(".apps-editor.compact .lead").count()).toBe(0);
  });

  it("says Not an app ID once the field is left or the digits can no longer make an id, not while they are being typed", async () => {
    const { page } = await openPage({ settings: settings({ apps: [], defaultApp: "" }), shown: quietSnapshot, appNames: { "123456789012345": "Fifteen" } }, { page: "settings" });
    const input = page.getByLabel("Application ID", { exact: true });
    const hint = page.locator(".app-name-hint");
    const invalid = () => input.getAttribute("aria-invalid");
    await listenToLiveRegions(page);
    const toldNoId = async () => (await toldTexts(page)).filter((text) => text === "status: Not an app ID").length;

    // Typed digit by digit, an id is too short until its fifteenth digit: nothing is said.
    await input.pressSequentially("12345678901234");
    expect(await input.inputValue()).toBe("12345678901234");
    expect([await hint.textContent(), await invalid(), await description(input), await toldNoId()]).toEqual(["", null, "", 0]);

    // Left: said once, and it stays the field's description.
    await page.keyboard.press("Tab");
    await expect.poll(invalid).toBe("true");
    expect([await hint.textContent(), await description(input), await toldNoId()]).toEqual(["Not an app ID", "Not an app ID", 1]);
    expect(await describedByLiveRegion(input)).toBe(false);
    // The focus went on from the field, and comes back to it.
    expect(await hasFocus(page.getByRole("combobox", { name: "Language" }))).toBe(true);
    await page.keyboard.press("Shift+Tab");
    await expect.poll(() => hasFocus(input)).toBe(true);
    expect(await description(input)).toBe("Not an app ID");

    // Typing on, it is a number on its way to an id again.
    await page.keyboard.press("5");
    await expect.poll(invalid).toBe(null);
    expect(await description(input)).not.toBe("Not an app ID");
    await input.fill("");

    // More digits than any id has: said at once, while typing.
    await input.pressSequentially("12345678901234567890123");
    await expect.poll(invalid).toBe("true");
    expect(await description(input)).toBe("Not an app ID");
    expect(await toldNoId()).toBe(2);
  });

  it("says clearly, in the page's language, why an id could not be asked, tied to the field", async () => {
    const { page } = await openPage({ settings: settings({ apps: [], defaultApp: "" }), shown: quietSnapshot }, { page: "settings" });
    const input = page.getByLabel("Application ID", { exact: true });
    const cases = [
      { lang: "en", failure: "error sending request for url (https://discord.com/api/v10/applications/123456789012345678/rpc)", text: "Couldn't ask Discord for this app's name. Check your connection and try again." },
      { lang: "sr", failure: "operation timed out", text: "Ne mogu da pitam Discord za ime ove aplikacije. Proveri vezu i pokušaj ponovo." },
      // The program's own reasons, in the language it was given them in, are kept.
      { lang: "sr", failure: "Discord ne prepoznaje taj ID aplikacije", text: "Discord ne prepoznaje taj ID aplikacije" },
      { lang: "en", failure: "Discord didn't send a name", text: "Discord didn't send a name" },
    ];
    for (const [index, entry] of cases.entries()) {
      const id = String(123456789012345670n + BigInt(index));
      await drive(page, `fake.failing.discord_app_name = ${JSON.stringify(entry.failure)}; fake.emit("settings", { ...fake.settings, lang: "${entry.lang}" })`);
      await input.fill(id);
      await expect.poll(() => description(input), { message: entry.failure }).toBe(entry.text);
      expect(await input.getAttribute("aria-invalid"), entry.failure).toBe("true");
      expect(await page.getByRole("status").filter({ hasText: entry.text }).count(), entry.failure).toBe(1);
      expect(await describedByLiveRegion(input), entry.failure).toBe(false);
    }
    await input.fill("");
    expect(await input.getAttribute("aria-invalid")).toBe(null);
    expect(await description(input)).toBe("");
  });

  it("puts the focus on the next app's remove button after a removal, and back in the emptied field after adding", async () => {
    const third = "323456789012345678";
    const start = settings({
      apps: [{ id: appId, name: "Chill Zone" }, { id: other, name: "Movie Night" }, { id: third, name: "Games" }],
      defaultApp: appId,
    });
    const { page } = await openPage({ settings: start, shown: quietSnapshot, appNames: { [other]: "Movie Night" } }, { page: "settings" });
    await pressOn(page.getByRole("button", { name: "Remove Movie Night" }));
    await until(page, "fake.settings.apps.length === 2");
    await expect.poll(() => hasFocus(page.getByRole("button", { name: "Remove Games" }))).toBe(true);
    await page.keyboard.press("Enter");
    await until(page, "fake.settings.apps.length === 1");
    await expect.poll(() => hasFocus(page.getByRole("button", { name: "Remove Chill Zone" }))).toBe(true);
    await page.keyboard.press("Enter");
    await until(page, "fake.settings.apps.length === 0");
    const input = page.getByLabel("Application ID", { exact: true });
    await expect.poll(() => hasFocus(input)).toBe(true);

    await input.fill(other);
    const add = page.getByRole("button", { name: "Add", exact: true });
    await expect.poll(() => add.isEnabled()).toBe(true);
    await pressOn(add);
    await until(page, "fake.settings.apps.length === 1");
    await expect.poll(() => hasFocus(input)).toBe(true);
  });
});
