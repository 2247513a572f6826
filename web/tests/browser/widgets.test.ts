import { describe, expect, it } from "vitest";

import { appId, drive, fake, openPage, quietSnapshot, settings, status, until, useBrowser } from "./harness";

useBrowser();

function manyStatuses(count: number) {
  return Array.from({ length: count }, (_, index) => status(`mine-${index}`, { name: `Status ${index}` }));
}

describe("Select", () => {
  it("opens, moves and picks by keyboard, and Escape gives the focus back", async () => {
    const { page } = await openPage({ settings: settings({ mode: "custom", status: "" }), shown: quietSnapshot });
    const picker = page.locator(".card").filter({ hasText: "What to show" }).locator(".field").getByRole("button");
    await picker.focus();
    await page.keyboard.press("ArrowDown");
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
      const picker = page.locator(".card").filter({ hasText: "What to show" }).locator(".field").getByRole("button");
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
    const picker = page.locator(".field").filter({ hasText: "Show" }).getByRole("button");
    const language = page.locator(".field").filter({ hasText: "Language" }).getByRole("button");
    // Scrolls the page so that the bottom of `field` stands `from_bottom` px above the window's.
    const place = (label: string, fromBottom: number) =>
      page.evaluate(
        ({ label, fromBottom }) => {
          const main = document.querySelector("main")!;
          const field = [...document.querySelectorAll(".field")].find((element) => element.textContent?.startsWith(label))!;
          main.scrollTop += field.getBoundingClientRect().bottom - (window.innerHeight - fromBottom);
        },
        { label, fromBottom },
      );
    await place("Language", 400);
    await language.click();
    expect(await page.locator(".select-list.up").count()).toBe(0);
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
    const { page } = await openPage({ settings: settings({ apps: [], defaultApp: "" }), shown: quietSnapshot, appNames: { [other]: "Movie Night" } }, { page: "settings" });
    const input = page.getByLabel("Application ID (numbers)");
    const add = page.getByRole("button", { name: "Add", exact: true });
    await input.pressSequentially("1234 5678 9012 34");
    expect(await input.inputValue()).toBe("12345678901234");
    expect(await page.locator(".app-name-hint").textContent()).toBe("Not an app ID");
    expect(await add.isDisabled()).toBe(true);

    await input.fill("");
    await input.pressSequentially("999999999999999");
    await expect.poll(() => page.locator(".app-name-hint").textContent()).toBe("Discord doesn't know that application ID");
    expect(await add.isDisabled()).toBe(true);

    await input.fill(other);
    await expect.poll(() => page.locator(".app-name-hint").textContent()).toBe("Shows as “Movie Night”");
    await input.fill("");
    await input.fill(other);
    await expect.poll(() => page.locator(".app-name-hint").textContent()).toBe("Shows as “Movie Night”");
    expect(await fake(page, `fake.calls.filter((call) => call.name === "discord_app_name" && call.args.id === "${other}").length`)).toBe(1);
    await input.press("Enter");
    await until(page, "fake.settings.apps.length === 1");
    expect(await fake(page, "[fake.settings.apps, fake.settings.defaultApp]")).toEqual([[{ id: other, name: "Movie Night" }], other]);
    expect(await input.inputValue()).toBe("");
    // An id already in the list cannot be added again.
    await input.fill(other);
    await expect.poll(() => page.locator(".app-name-hint").textContent()).toBe("Shows as “Movie Night”");
    expect(await add.isDisabled()).toBe(true);
    await input.fill("");
    // The failed id is asked again when typed again.
    await input.fill("999999999999999");
    await expect.poll(() => page.locator(".app-name-hint").textContent()).toBe("Discord doesn't know that application ID");
    expect(await fake(page, `fake.calls.filter((call) => call.args.id === "999999999999999").length`)).toBe(2);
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
    await lines.first().getByRole("button", { name: "Remove" }).click();
    await until(page, "fake.settings.apps.length === 1");
    expect(await fake(page, "[fake.settings.defaultApp, fake.settings.statuses.map((s) => s.appId)]")).toEqual([other, ["", other]]);
    await page.getByRole("radio", { name: "Movie Night" }).waitFor();
    expect(await page.getByRole("radio", { name: "Movie Night" }).isChecked()).toBe(true);
    await lines.first().getByRole("button", { name: "Remove" }).click();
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
});
