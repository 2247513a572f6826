import { describe, expect, it } from "vitest";

import { expectRingWholeInEveryTheme } from "./focus-ring";
import {
  description,
  fake,
  hasFocus,
  listenToLiveRegions,
  openPage,
  pressOn,
  quietSnapshot,
  settings,
  status,
  stopClock,
  toldTexts,
  until,
  useBrowser,
} from "./harness";

useBrowser();

const editorInput = (label: string) => `.status-editor .field:has(.field-label:text-is("${label}")) input`;

describe("My statuses", () => {
  it("creates, duplicates and deletes statuses, moving the selection as it goes", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "statuses" });
    expect(await page.locator(".status-list .list-heading").allTextContents()).toEqual(["Yours", "Ready-made"]);
    expect(await page.locator(".status-entry.selected .entry-name").textContent()).toBe("Coding");
    expect(await page.locator(".status-entry").filter({ hasText: "Reading" }).locator(".entry-line").textContent()).toBe("A good book");

    await page.getByRole("button", { name: "New status" }).click();
    await until(page, "fake.settings.statuses.length === 4");
    expect(await fake(page, "fake.settings.statuses[0].name")).toBe("New status");
    expect(await page.locator(".status-entry.selected .entry-name").textContent()).toBe("New status");
    expect(await page.locator(".status-entry.selected .entry-line").textContent()).toBe("—");

    await page.locator(".status-entry").filter({ hasText: "Chilling" }).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Duplicate" }).click();
    await until(page, "fake.settings.statuses.length === 5");
    expect(await page.locator(".status-entry.selected .entry-name").textContent()).toBe("Chilling (copy)");
    expect(await fake(page, "fake.settings.statuses[0].group")).toBe("");

    // Deleting the selected ready-made status selects the first of the user's own.
    await page.locator(".status-entry").filter({ has: page.locator(".entry-name", { hasText: /^Chilling$/ }) }).click();
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await until(page, "fake.settings.statuses.length === 4");
    expect(await page.locator(".status-entry.selected .entry-name").textContent()).toBe("Chilling (copy)");
    expect(await page.locator(".status-list .list-heading").allTextContents()).toEqual(["Yours"]);

    await page.locator(".status-entry").filter({ hasText: "Reading" }).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Show now" }).click();
    await until(page, 'fake.settings.mode === "custom" && fake.settings.status === "mine-two"');
    expect(await page.locator(".status-entry").filter({ hasText: "Reading" }).locator(".badge").textContent()).toBe("On");
  });

  it("finds statuses by name, details and state, but not by id", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "statuses" });
    const names = () => page.locator(".status-entry .entry-name").allTextContents();
    const search = page.getByRole("searchbox", { name: "Search" });
    for (const [text, expected] of [
      ["  IN THE PAGE ", ["Coding"]],
      ["book", ["Reading"]],
      ["chill", ["Chilling"]],
      ["mine-one", []],
    ] as const) {
      await search.fill(text);
      expect(await names()).toEqual(expected);
    }
  });

  it("saves typing 400 ms after the last change, and at once when another status is picked or the page is left", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "statuses" }, undefined, Date.now());
    const details = page.locator(editorInput("First line"));
    await details.waitFor();
    await stopClock(page);
    await details.fill("Writing more");
    await page.clock.runFor(300);
    await details.fill("Writing more tests");
    await page.clock.runFor(399);
    expect(await fake(page, 'fake.count("save_settings")')).toBe(0);
    await page.clock.runFor(1);
    await page.clock.resume();
    await until(page, 'fake.settings.statuses[0].details === "Writing more tests"');
    expect(await fake(page, 'fake.count("save_settings")')).toBe(1);

    await details.fill("Switching away");
    await page.locator(".status-entry").filter({ hasText: "Reading" }).click();
    expect(await fake(page, "fake.calls.at(-1).args.settings.statuses[0].details")).toBe("Switching away");

    await page.locator(editorInput("First line")).fill("Leaving the page");
    await page.getByRole("button", { name: "Home", exact: true }).click();
    expect(await fake(page, "fake.calls.at(-1).args.settings.statuses[1].details")).toBe("Leaving the page");
    await until(page, 'fake.settings.statuses[1].details === "Leaving the page"');
  });

  it("duplicates what was just typed, still waiting to be saved, into the copy and the original", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "statuses" });
    await page.locator(editorInput("First line")).fill("Typed just now");
    await page.getByRole("button", { name: "Duplicate", exact: true }).click();
    await until(page, "fake.settings.statuses.length === 4");
    expect(await fake(page, "fake.settings.statuses.slice(0, 2).map((status) => [status.name, status.details])")).toEqual([
      ["Coding (copy)", "Typed just now"],
      ["Coding", "Typed just now"],
    ]);
    expect(await page.locator(".status-entry.selected .entry-name").textContent()).toBe("Coding (copy)");
    expect(await page.locator(editorInput("First line")).inputValue()).toBe("Typed just now");
  });

  it("keeps typing in one button when it moves up to the first row", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "statuses" });
    await page.locator(".button-row").nth(1).locator("input").first().click();
    await page.keyboard.type("Watch");
    await page.keyboard.press("Tab");
    await page.keyboard.type("https://example.org/");
    await until(page, 'fake.settings.statuses[0].buttons.length === 1 && fake.settings.statuses[0].buttons[0].url !== ""');
    expect(await fake(page, "fake.settings.statuses[0].buttons")).toEqual([{ label: "Watch", url: "https://example.org/" }]);
    expect(await page.locator(".status-editor .dc-button").allTextContents()).toEqual(["Watch"]);
    // Emptying the second row while the first stays removes nothing; a link alone is no button.
    await page.locator(".button-row").nth(1).locator("input").nth(1).fill("https://second.example/");
    await until(page, "fake.settings.statuses[0].buttons.length === 2");
    expect(await page.locator(".status-editor .dc-button").allTextContents()).toEqual(["Watch"]);
  });

  it("reads lengths and previews the timer as elapsed time or a full bar", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "statuses" }, undefined, Date.now());
    const length = page.locator(editorInput("Length (optional)"));
    await length.fill("2h 10min");
    await until(page, "fake.settings.statuses[0].length === 7800");
    await stopClock(page);
    await length.fill("abc");
    await page.clock.runFor(1000);
    expect(await fake(page, "fake.settings.statuses[0].length")).toBe(7800);
    await page.clock.resume();
    await length.fill("10:00");
    await until(page, "fake.settings.statuses[0].length === 600");
    expect(await page.locator(".status-editor .dc-time").textContent()).toBe("10:00 / 10:00");
    expect(await page.locator(".status-editor .dc-fill").evaluate((element) => (element as HTMLElement).style.width)).toBe("100%");
    await length.fill("");
    await until(page, "fake.settings.statuses[0].length === 0");
    expect(await page.locator(".status-editor .dc-time").textContent()).toMatch(/^12:3\d elapsed$/);
    await page.getByRole("switch", { name: "Show a timer" }).click();
    expect(await page.locator(".status-editor .dc-time").count()).toBe(0);
    expect(await page.locator(editorInput("Length (optional)")).count()).toBe(0);
  });

  it("previews each activity type, the app's name and only the fill-ins its rules offer", async () => {
    const linked = status("mine-site", {
      name: "Site",
      details: "{title}",
      state: "{artist|on the web}",
      largeImage: "{image}",
      smallImage: "https://example.org/icon.png",
      appId: "999999999999999",
    });
    const rule = { id: "rule-s", kind: "site", on: true, name: "Anime", exes: [], matches: "crunchyroll", strip: "", home: "site", timerPerPage: true, status: "mine-site", appId: "", ready: "" };
    const { page, external } = await openPage({ settings: settings({ statuses: [linked], rules: [rule] }), shown: quietSnapshot }, { page: "statuses" });
    const head = page.locator(".status-editor .dc-type");
    expect(await head.textContent()).toBe("Playing Chill Zone");
    expect(await page.locator(".status-editor .dc-details").textContent()).toBe("Frieren: Beyond Journey's End");
    expect(await page.locator(".status-editor .dc-state").textContent()).toBe("on the web");
    expect(await page.locator(".chip").allTextContents()).toEqual(["{title}", "{site}", "{app}", "{link}", "{image}", "{icon}"]);
    const type = page.locator(".status-editor .field").filter({ hasText: "Type" }).getByRole("combobox");
    for (const [label, text] of [
      ["Watching", "Watching Chill Zone"],
      ["Listening to", "Listening to Chill Zone"],
      ["Competing in", "Competing in Chill Zone"],
      ["Playing", "Playing Chill Zone"],
    ]) {
      await type.click();
      await page.getByRole("option", { name: label, exact: true }).click();
      expect(await head.textContent()).toBe(text);
    }
    // A chip goes to the end of the field the caret was last put in.
    await page.locator(editorInput("Second line")).click();
    await page.locator(".chip").filter({ hasText: "{site}" }).click();
    expect(await page.locator(editorInput("Second line")).inputValue()).toBe("{artist|on the web}{site}");
    await page.locator(editorInput("Name instead of the app's")).fill("Crunchy");
    expect(await head.textContent()).toBe("Competing in Crunchy".replace("Competing in", "Playing"));
    // The app picker keeps an id that is no longer among the apps.
    const appPicker = page.locator(".status-editor .field").filter({ hasText: "Shows as Discord app" }).getByRole("combobox");
    await appPicker.click();
    expect(await page.getByRole("option").allTextContents()).toEqual(["Default (Chill Zone)", "Chill Zone123456789012345678", "999999999999999Not in your apps any more"]);
    await page.keyboard.press("Escape");
    expect(external.some((url) => url.includes("images.metahub.space"))).toBe(true);
  });

  it("makes exactly one new status when opened from Home's New status", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, {}, undefined, Date.now());
    const newStatus = page.getByRole("button", { name: "New status" });
    await newStatus.waitFor();
    await stopClock(page);
    await newStatus.click();
    // Everything the click sets going, however many timers and replies it takes.
    await page.clock.runFor(2000);
    expect(await fake(page, "fake.settings.statuses.length")).toBe(4);
    expect(await page.locator("h1").textContent()).toBe("My statuses");
    expect(await page.locator(".status-entry.selected .entry-name").textContent()).toBe("New status");
    expect(await page.locator("input.name-input").inputValue()).toBe("New status");
  });
  it("names each field by its label alone, telling the two hover texts apart", async () => {
    const coding = status("mine-one", { name: "Coding", details: "Writing tests", state: "in the page", largeText: "Big words", smallText: "Small words", appId: "123456789012345678" });
    const { page } = await openPage({ settings: settings({ statuses: [coding] }), shown: quietSnapshot }, { page: "statuses" });
    for (const [name, value] of [
      ["First line", "Writing tests"],
      ["Second line", "in the page"],
      ["Text when hovering it (big picture)", "Big words"],
      ["Text when hovering it (small picture)", "Small words"],
    ]) {
      // A label around its input would add the value to the name.
      expect(await page.getByRole("textbox", { name, exact: true }).inputValue(), name).toBe(value);
    }
    expect(await page.getByRole("combobox", { name: "Type", exact: true }).textContent()).toContain("Playing");
    expect(await page.getByRole("combobox", { name: "Shows as Discord app", exact: true }).textContent()).toContain("Chill Zone");
    // A hint describes its field.
    const title = page.getByRole("textbox", { name: "Name instead of the app's", exact: true });
    const described = await title.evaluate((input) => document.getElementById(input.getAttribute("aria-describedby") ?? "")?.textContent);
    expect(described).toBe("e.g. “Netflix” → Watching Netflix. Discord may still use the app's name in places.");
  });

  it("names each entry by its status, described by its badge and lines, and tells the one being edited as pressed", async () => {
    const { page } = await openPage(
      { settings: settings({ mode: "custom", status: "ready-chilling", statuses: [...settings().statuses, { ...settings().statuses[0], id: "mine-new", name: "New status", details: "" , state: "" }] }), shown: quietSnapshot },
      { page: "statuses" },
    );
    const list = page.locator(".status-list");
    const chilling = list.getByRole("button", { name: "Chilling", exact: true });
    expect(await description(chilling)).toBe("On Just chilling");
    const empty = list.getByRole("button", { name: "New status", exact: true });
    expect(await description(empty)).toBe("");
    expect(await list.getByRole("button", { pressed: true }).textContent()).toContain("Coding");
    await chilling.click();
    expect(await chilling.getAttribute("aria-pressed")).toBe("true");
    expect(await list.getByRole("button", { pressed: true }).count()).toBe(1);
  });

  it("puts the focus in the copy's name, and on the status selected instead after a delete", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "statuses" });
    const editor = page.locator(".status-editor");
    await pressOn(editor.getByRole("button", { name: "Duplicate" }));
    await until(page, "fake.settings.statuses.length === 4");
    const name = editor.getByRole("textbox", { name: "Name", exact: true });
    await expect.poll(() => hasFocus(name)).toBe(true);
    expect(await name.inputValue()).toBe("Coding (copy)");

    await pressOn(editor.getByRole("button", { name: "Delete", exact: true }));
    await until(page, "fake.settings.statuses.length === 3");
    await expect.poll(() => hasFocus(page.locator(".status-list").getByRole("button", { name: "Coding", exact: true }))).toBe(true);
    // From the list's menu too.
    await page.keyboard.press("Shift+F10");
    await pressOn(page.getByRole("menuitem", { name: "Delete" }));
    await page.keyboard.press("Enter");
    await until(page, "fake.settings.statuses.length === 2");
    await expect.poll(() => hasFocus(page.locator(".status-list").getByRole("button", { name: "Reading", exact: true }))).toBe(true);
  });

  it("selects the name of a new status or a copy, so that typing replaces it, also when Home sent for a new one", async () => {
    const cases = [
      { storage: { page: "statuses" }, act: "new", made: "New status", typed: "Gaming" },
      { storage: { page: "statuses" }, act: "duplicate", made: "Coding (copy)", typed: "Coding late" },
      { storage: { page: "home" }, act: "home", made: "New status", typed: "Gaming" },
    ];
    for (const entry of cases) {
      const { page, context } = await openPage({ settings: settings(), shown: quietSnapshot }, entry.storage);
      if (entry.act === "new") await pressOn(page.getByRole("button", { name: "New status" }));
      if (entry.act === "duplicate") await pressOn(page.locator(".status-editor").getByRole("button", { name: "Duplicate" }));
      if (entry.act === "home") await pressOn(page.locator(".home").getByRole("button", { name: "New status" }));
      await until(page, "fake.settings.statuses.length === 4");
      const name = page.locator(".status-editor").getByRole("textbox", { name: "Name", exact: true });
      await expect.poll(() => hasFocus(name), entry.act).toBe(true);
      expect(await name.inputValue(), entry.act).toBe(entry.made);
      expect(await name.evaluate((input: HTMLInputElement) => [input.selectionStart, input.selectionEnd]), entry.act).toEqual([0, entry.made.length]);
      await page.keyboard.type(entry.typed);
      await until(page, `fake.settings.statuses[0].name === ${JSON.stringify(entry.typed)}`);
      await context.close();
    }
  });

  it("tells a search that finds no status, and shows it", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot }, { page: "statuses" });
    const search = page.getByRole("searchbox", { name: "Search" });
    await search.waitFor();
    await listenToLiveRegions(page);
    await search.fill("nothing like it");
    await expect.poll(() => toldTexts(page)).toContain("status: Nothing found.");
    expect(await page.getByText("Nothing found.").isVisible()).toBe(true);
    await search.fill("book");
    await expect.poll(() => page.locator(".status-entry").count()).toBe(1);
    expect(await page.getByText("Nothing found.").count()).toBe(0);
  });

  it("adds a fill-in to the field last written in, not the last one Tab passed on its way to the chips", async () => {
    const linked = status("mine-site", { name: "Site" });
    const rule = { id: "rule-s", kind: "site", on: true, name: "Anime", exes: [], matches: "x", strip: "", home: "site", timerPerPage: true, status: "mine-site", appId: "", ready: "" };
    const { page } = await openPage({ settings: settings({ statuses: [linked], rules: [rule] }), shown: quietSnapshot }, { page: "statuses" });
    const first = page.getByRole("textbox", { name: "First line", exact: true });
    await first.focus();
    await page.keyboard.type("Reading ");
    // Tab through every field after it, to the first chip.
    const chip = page.getByRole("button", { name: "Add {title} to “First line”", exact: true });
    for (let press = 0; press < 20 && !(await hasFocus(chip)); press += 1) await page.keyboard.press("Tab");
    expect(await hasFocus(chip)).toBe(true);
    expect(await page.getByRole("group", { name: /^Fill-ins/ }).getByRole("button").count()).toBe(6);
    await page.keyboard.press("Enter");
    expect(await first.inputValue()).toBe("Reading {title}");
    expect(await page.getByRole("textbox", { name: "Text when hovering it (small picture)", exact: true }).inputValue()).toBe("");

    // The caret put into another field by the arrow keys makes that one the field.
    const second = page.getByRole("textbox", { name: "Second line", exact: true });
    await pressOn(second, "End");
    expect(await page.locator(".fill-ins .hint").first().textContent()).toBe("Fill-ins (press one to add it to “Second line”, the field you last wrote in):");
    await page.getByRole("button", { name: "Add {site} to “Second line”", exact: true }).click();
    expect(await second.inputValue()).toBe("{site}");
    await until(page, 'fake.settings.statuses[0].state === "{site}" && fake.settings.statuses[0].details === "Reading {title}"');
  });

  it("draws the focus ring of an entry whole inside the scrolling list, the first, the selected and one scrolled to, in every theme", async () => {
    // More statuses than the list shows at once, in the window as it opens and at its smallest.
    const many = Array.from({ length: 30 }, (_, index) => status(`mine-${index}`, { name: `Status ${index}`, details: `Line ${index}` }));
    for (const size of [{ width: 1240, height: 820 }, { width: 900, height: 600 }]) {
      const { page } = await openPage({ settings: settings({ statuses: many }), shown: quietSnapshot }, { page: "statuses" }, size);
      const list = page.locator(".status-list");
      await list.getByRole("button", { name: "Status 29", exact: true }).waitFor();
      expect(await list.evaluate((box) => box.scrollHeight > box.clientHeight), `${size.width}: the list scrolls`).toBe(true);
      for (const name of ["Status 0", "Status 1", "Status 29"]) {
        const entry = list.getByRole("button", { name, exact: true });
        // Reached by the keyboard, as a person who sees the ring reaches it.
        await entry.focus();
        await page.keyboard.press(name === "Status 0" ? "Tab" : "Shift+Tab");
        await page.keyboard.press(name === "Status 0" ? "Shift+Tab" : "Tab");
        await expectRingWholeInEveryTheme(entry, `${size.width}: ${name}`);
      }
    }
  });
});
