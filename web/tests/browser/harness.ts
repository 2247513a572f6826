// Runs the built page (dist-fake: the real page with the fake platform seam) in Debian's
// Chromium through playwright-core. Each test file starts its own local file server and browser
// and ends both; every page gets a fresh profile, the fake back end's setup, and a watch on
// console errors, page errors and requests that leave the page's own origin.

import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

import { chromium, type Browser, type BrowserContext, type Locator, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";

const root = fileURLToPath(new URL("../../dist-fake/", import.meta.url));
const types: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
};

// A one-pixel picture served for every https address the page asks for: there is no network
// here, and the tests that care see the request in `external`.
const pixel = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

function serve(): Promise<Server> {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname));
    const file = join(root, path === "/" ? "index.html" : path);
    if (!file.startsWith(root)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

export interface Opened {
  page: Page;
  context: BrowserContext;
  // console errors and uncaught page errors
  errors: string[];
  // requests for anything not served by the page's own origin
  external: string[];
}

export interface Storage {
  page?: string;
  theme?: string;
}

let server: Server;
let browser: Browser;
let origin = "";
const opened: Opened[] = [];

export function useBrowser(): void {
  beforeAll(async () => {
    server = await serve();
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
  });
  afterEach(async () => {
    const pages = opened.splice(0);
    for (const entry of pages) await entry.context.close();
    for (const entry of pages) expect(entry.errors, "console and page errors").toEqual([]);
  });
  afterAll(async () => {
    await browser?.close();
    await new Promise((resolve) => server?.close(resolve));
  });
}

// Opens the page with the fake back end set up as `setup` and local storage holding `storage`
// at the first start (a reload keeps what the page stored since). With `clock` (ms since 1970)
// the page's timers and time run on Playwright's clock from that moment, so a test can move
// it on.
export async function openPage(setup: object, storage: Storage = {}, size = { width: 1240, height: 820 }, clock?: number): Promise<Opened> {
  const context = await browser.newContext({ viewport: size, locale: "en-GB", timezoneId: "Europe/Belgrade" });
  const page = await context.newPage();
  const entry: Opened = { page, context, errors: [], external: [] };
  opened.push(entry);
  page.on("console", (message) => {
    if (message.type() === "error") entry.errors.push(message.text());
  });
  page.on("pageerror", (error) => entry.errors.push(String(error)));
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) return route.continue();
    entry.external.push(url);
    return route.fulfill({ status: 200, contentType: "image/png", body: pixel });
  });
  await page.addInitScript(
    ({ setup, storage }) => {
      (window as unknown as { __fakeSetup: object }).__fakeSetup = setup;
      if (!sessionStorage.getItem("seeded")) {
        sessionStorage.setItem("seeded", "1");
        for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value as string);
      }
    },
    { setup, storage },
  );
  if (clock !== undefined) await page.clock.install({ time: clock });
  await page.goto(`${origin}/`);
  return entry;
}

// Stops the page's clock (openPage's `clock`) where it is: from then on the page's timers run
// only as the test moves the clock on with page.clock.runFor, which runs every timer that comes
// due on the way, and whatever each one starts, before it returns. So what the page has done, or
// not yet done, after a runFor is the same on a busy machine as on an idle one.
// page.clock.resume() lets the clock run on by itself again.
export async function stopClock(page: Page): Promise<void> {
  for (;;) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 1);
      return;
    } catch (error) {
      // The clock ran on past that moment meanwhile: again, from where it is now.
      if (!String(error).includes("Cannot fast-forward to the past")) throw error;
    }
  }
}

// Reads the fake back end's state.
export function fake<T>(page: Page, read: string): Promise<T> {
  return page.evaluate(`(() => { const fake = window.fake; return JSON.parse(JSON.stringify(${read})); })()`) as Promise<T>;
}

// Runs a statement against the fake back end.
export function drive(page: Page, statement: string): Promise<unknown> {
  return page.evaluate(`(() => { const fake = window.fake; ${statement}; })()`);
}

// Polls the fake back end until `read` gives a truthy value.
// (Polled from here: the page's content policy refuses the evaluation of strings inside it.)
export async function until(page: Page, read: string, timeout = 15000): Promise<void> {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (await fake<boolean>(page, `!!(${read})`)) return;
    if (Date.now() > deadline) throw new Error(`the fake back end never saw ${read}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

export function app(id: string, name: string) {
  return { id, name };
}

export function status(id: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    name: id,
    kind: "playing",
    title: "",
    details: "",
    state: "",
    largeImage: "",
    largeText: "",
    smallImage: "",
    smallText: "",
    buttons: [],
    timer: true,
    length: 0,
    appId: "",
    group: "",
    ...extra,
  };
}

export const appId = "123456789012345678";

export function settings(extra: Record<string, unknown> = {}) {
  return {
    mode: "custom",
    status: "",
    fallback: "",
    pausedUntil: 0,
    defaultApp: appId,
    apps: [app(appId, "Chill Zone")],
    statuses: [
      status("mine-one", { name: "Coding", details: "Writing tests", state: "in the page" }),
      status("mine-two", { name: "Reading", details: "A good book", kind: "watching" }),
      status("ready-chilling", { name: "Chilling", details: "Just chilling", group: "Ready-made" }),
    ],
    rules: [],
    league: {},
    idle: { on: false, minutes: 5, status: "" },
    movie: null,
    recent: [],
    traktId: "",
    traktSecret: "",
    closeToTray: true,
    theme: "",
    lang: "en",
    readyVersion: 3,
    ...extra,
  };
}

export const quietSnapshot = {
  discordOpen: true,
  showing: "",
  error: "",
  activity: null,
  appId: "",
  source: "",
  rule: "",
};

// Puts the keyboard focus on the element of `locator` and presses `key` there.
export async function pressOn(locator: Locator, key = "Enter"): Promise<void> {
  await locator.focus();
  await locator.page().keyboard.press(key);
}

// Whether the element of `locator` has the keyboard focus.
export function hasFocus(locator: Locator): Promise<boolean> {
  return locator.evaluate((element) => element === document.activeElement);
}

// What the page's focus is on, for a failure's message: its tag, role and name.
export function focusedElement(page: Page): Promise<string> {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return "nothing";
    const name = element.getAttribute("aria-label") ?? element.textContent?.trim() ?? "";
    return `${element.tagName.toLowerCase()}[${element.getAttribute("role") ?? ""}] "${name}"`;
  });
}

// The accessible description of the element of `locator`: the texts of the elements its
// aria-describedby names, in order.
export function description(locator: Locator): Promise<string> {
  return locator.evaluate((element) =>
    (element.getAttribute("aria-describedby") ?? "")
      .split(/\s+/)
      .filter(Boolean)
      .map((id) => document.getElementById(id)?.textContent?.trim() ?? "")
      .join(" "),
  );
}

// Starts writing down what the page's live regions tell from now on, as a screen reader hears
// them: every text that comes into a region that is already in the page (role status or alert),
// as "status: text" or "alert: text". A region drawn together with its text is not heard
// everywhere, and is not written down.
export function listenToLiveRegions(page: Page): Promise<void> {
  return page.evaluate(() => {
    const told: string[] = [];
    (window as unknown as { __told: string[] }).__told = told;
    new MutationObserver((records) => {
      for (const record of records) {
        const at = record.target instanceof Element ? record.target : record.target.parentElement;
        const region = at?.closest('[role="status"], [role="alert"]');
        if (!region) continue;
        const role = region.getAttribute("role");
        const texts = record.type === "characterData" ? [record.target.textContent] : [...record.addedNodes].map((node) => node.textContent);
        for (const text of texts) if (text?.trim()) told.push(`${role}: ${text.trim()}`);
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

// What the live regions told since `listenToLiveRegions`, in order.
export function toldTexts(page: Page): Promise<string[]> {
  return page.evaluate(() => [...((window as unknown as { __told?: string[] }).__told ?? [])]);
}

// Colours as the page computes them: "rgb(r, g, b)" or "color(srgb r g b)".
export function channels(colour: string): [number, number, number] {
  const srgb = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)/.exec(colour);
  if (srgb) return [Number(srgb[1]) * 255, Number(srgb[2]) * 255, Number(srgb[3]) * 255];
  const rgb = /^rgba?\(([\d.]+),? ([\d.]+),? ([\d.]+)/.exec(colour);
  if (rgb) return [Number(rgb[1]), Number(rgb[2]), Number(rgb[3])];
  throw new Error(`not a colour: ${colour}`);
}

// The contrast ratio of two colours (WCAG 2).
export function contrast(a: string, b: string): number {
  const luminance = (colour: string) => {
    const [r, g, b] = channels(colour).map((value) => {
      const share = value / 255;
      return share <= 0.03928 ? share / 12.92 : ((share + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// Shift+Tab as WebKitGTK hands it to the page on X11, where the server sends ISO_Left_Tab: the
// key "Unidentified" with the code "Tab" and the key code 9, as a key press of the browser's
// input. Chromium moves no focus for it by itself (it goes by the key's name), so whatever moves
// is the page's own doing; the real window's tests press the real key.
export async function pressShiftTabAsWebKitGtk(page: Page): Promise<void> {
  const session = await page.context().newCDPSession(page);
  const key = { key: "Unidentified", code: "Tab", windowsVirtualKeyCode: 9, nativeVirtualKeyCode: 9, modifiers: 8 };
  await session.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...key });
  await session.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
  await session.detach();
}
