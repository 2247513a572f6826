// The page's bridge over WebView2's web messages (src/bridge.ts as the Windows program runs it),
// in Chromium: the page is served on the program's own origin through Playwright's routing,
// and a stand-in for window.chrome.webview records what the page posts and delivers what the
// program would send. Also in every frame, so that frames of another origin can try.

import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";

import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { transformWithEsbuild } from "vite";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

const ownOrigin = "https://vantorel.invalid";
const otherOrigin = "https://elsewhere.invalid";
const secret = "0123456789abcdef";

let browser: Browser;
let bridgeScript = "";
const contexts: BrowserContext[] = [];

interface Posted {
  secret: string;
  id: number;
  name: string;
  args: Record<string, unknown>;
}

// A document that loads the bridge and keeps what its calls end with, by a name of the test's.
function document(body = ""): string {
  return `<!doctype html><html><head><meta charset="utf-8"></head><body>${body}
<script type="module">
  import { bridge } from "/bridge.js";
  window.outcomes = {};
  window.call = (key, name, args) => {
    let channel;
    try { channel = bridge(); } catch (error) { window.outcomes[key] = { refused: String(error) }; return; }
    channel.invoke(name, args).then(
      (value) => { window.outcomes[key] = { ok: value }; },
      (error) => { window.outcomes[key] = { error }; });
  };
  window.heard = [];
  window.follow = (event) => bridge().listen(event, (payload) => window.heard.push({ event, payload }));
  window.getBridge = bridge;
  window.ready = true;
</script></body></html>`;
}

async function open(options: { top?: string; body?: string; frame?: string } = {}): Promise<Page> {
  const context = await browser.newContext();
  contexts.push(context);
  // The stand-in, in every frame before its scripts; and the program's gift to its page, which
  // the real program gives only to its own top frame: here everywhere, so the bridge's own
  // checks are what refuses the others.
  await context.addInitScript(
    ({ secret }) => {
      const listeners: Array<(event: { data: unknown }) => void> = [];
      const posted: unknown[] = [];
      const host = window as unknown as Record<string, unknown>;
      host.chrome = {
        webview: {
          postMessage: (message: unknown) => posted.push(JSON.parse(JSON.stringify(message))),
          addEventListener: (_type: string, listener: (event: { data: unknown }) => void) => listeners.push(listener),
        },
      };
      host.__posted = posted;
      host.__deliver = (data: unknown) => listeners.forEach((listener) => listener({ data }));
      host.__VANTOREL_WEBVIEW__ = { secret };
    },
    { secret },
  );
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === "/bridge.js") {
      return route.fulfill({ status: 200, contentType: "text/javascript", body: bridgeScript });
    }
    if (url.pathname === "/frame.html") {
      return route.fulfill({ status: 200, contentType: "text/html", body: options.frame ?? document() });
    }
    if (url.pathname === "/") {
      return route.fulfill({ status: 200, contentType: "text/html", body: document(options.body) });
    }
    return route.fulfill({ status: 404, body: "" });
  });
  const page = await context.newPage();
  await page.goto(`${options.top ?? ownOrigin}/`);
  await page.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
  return page;
}

const posted = (page: Page) => page.evaluate(() => (window as unknown as { __posted: Posted[] }).__posted);
const outcomes = (page: Page) => page.evaluate(() => (window as unknown as { outcomes: Record<string, unknown> }).outcomes);
const deliver = (page: Page, data: unknown) =>
  page.evaluate((data) => (window as unknown as { __deliver: (data: unknown) => void }).__deliver(data), data);
const call = (page: Page, key: string, name: string, args?: Record<string, unknown>) =>
  page.evaluate(([key, name, args]) => (window as unknown as { call: (...a: unknown[]) => void }).call(key, name, args), [key, name, args] as const);

beforeAll(async () => {
  const source = await readFile(fileURLToPath(new URL("../../src/bridge.ts", import.meta.url)), "utf8");
  bridgeScript = (await transformWithEsbuild(source, "bridge.ts", { loader: "ts", format: "esm", target: "es2021" })).code;
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
});

afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close();
});

afterAll(async () => {
  await browser?.close();
});

describe("the bridge over WebView2's web messages", () => {
  it("posts each call with a number of its own and the secret, and settles each by its own reply, in any order", async () => {
    const page = await open();
    await call(page, "a", "get_settings");
    await call(page, "b", "site_title", { matches: ["x"], strip: "" });
    await call(page, "c", "movie_set", { movie: null });
    await expect.poll(async () => (await posted(page)).length).toBe(3);
    const sent = await posted(page);
    expect(sent).toEqual([
      { secret, id: 1, name: "get_settings", args: {} },
      { secret, id: 2, name: "site_title", args: { matches: ["x"], strip: "" } },
      { secret, id: 3, name: "movie_set", args: { movie: null } },
    ]);
    expect(await outcomes(page)).toEqual({});

    await deliver(page, { kind: "reply", id: 3, error: "No such movie" });
    await deliver(page, { kind: "reply", id: 1, ok: { mode: "custom", lang: "en" } });
    await expect.poll(() => outcomes(page)).toEqual({ a: { ok: { mode: "custom", lang: "en" } }, c: { error: "No such movie" } });

    // A reply to no call waiting, and a second reply, change nothing; null is a value.
    await deliver(page, { kind: "reply", id: 99, ok: "stray" });
    await deliver(page, { kind: "reply", id: 1, ok: "again" });
    await deliver(page, { kind: "reply", id: 2, ok: null });
    await expect.poll(() => outcomes(page)).toEqual({
      a: { ok: { mode: "custom", lang: "en" } },
      b: { ok: null },
      c: { error: "No such movie" },
    });
  });

  it("hands events to their listeners with their payload, in order, until they stop listening", async () => {
    const page = await open();
    await page.evaluate(() => {
      const host = window as unknown as { follow: (event: string) => () => void; stop: () => void };
      host.stop = host.follow("shown");
      host.follow("settings");
    });
    await deliver(page, { kind: "event", event: "shown", payload: { showing: "Coding", error: "" } });
    await deliver(page, { kind: "event", event: "settings", payload: { b: 1, a: 2 } });
    await deliver(page, { kind: "event", event: "unknown", payload: 1 });
    await page.evaluate(() => (window as unknown as { stop: () => void }).stop());
    await deliver(page, { kind: "event", event: "shown", payload: { showing: "later" } });
    const heard = await page.evaluate(() => (window as unknown as { heard: unknown[] }).heard);
    expect(heard).toEqual([
      { event: "shown", payload: { showing: "Coding", error: "" } },
      { event: "settings", payload: { b: 1, a: 2 } },
    ]);
    const keys = await page.evaluate(() => Object.keys(((window as unknown as { heard: Array<{ payload: object }> }).heard[1]).payload));
    expect(keys).toEqual(["b", "a"]);
  });

  it("refuses a message of another origin or frame: a forged reply is not taken, and pages elsewhere get no bridge", async () => {
    // A frame of another origin inside the program's page answers the page's waiting call
    // itself, and sends an event, when the page asks it to; then says it has.
    const forger = `<script>
      window.addEventListener("message", () => {
        parent.postMessage({ kind: "reply", id: 1, ok: "forged" }, "*");
        parent.postMessage({ kind: "event", event: "settings", payload: "forged" }, "*");
        parent.postMessage("forged", "*");
      });
      window.armed = true;
    </script>`;
    const page = await open({ body: `<iframe src="${otherOrigin}/frame.html"></iframe>`, frame: forger });
    await page.evaluate(() => {
      const host = window as unknown as { follow: (event: string) => void; said: unknown[] };
      host.said = [];
      window.addEventListener("message", (event) => host.said.push(event.data));
      host.follow("settings");
    });
    await call(page, "a", "get_settings");
    await expect.poll(async () => (await posted(page)).length).toBe(1);
    const frame = page.frames().find((candidate) => candidate.url().startsWith(otherOrigin));
    expect(frame).toBeDefined();
    await frame!.waitForFunction(() => (window as unknown as { armed?: boolean }).armed === true);
    await page.evaluate(() => document.querySelector("iframe")!.contentWindow!.postMessage("forge", "*"));
    await expect.poll(() => page.evaluate(() => (window as unknown as { said: unknown[] }).said)).toContain("forged");
    expect(await outcomes(page)).toEqual({});
    expect(await page.evaluate(() => (window as unknown as { heard: unknown[] }).heard)).toEqual([]);
    await deliver(page, { kind: "reply", id: 1, ok: "genuine" });
    await expect.poll(() => outcomes(page)).toEqual({ a: { ok: "genuine" } });

    // The same page on another origin, and the program's own page inside a frame, get none.
    const elsewhere = await open({ top: otherOrigin });
    await call(elsewhere, "a", "get_settings");
    expect(await outcomes(elsewhere)).toEqual({ a: { refused: "The page is not running inside Vantorel" } });
    expect(await posted(elsewhere)).toEqual([]);

    const framed = await open({ top: otherOrigin, body: `<iframe src="${ownOrigin}/frame.html"></iframe>` });
    const inner = framed.frames().find((frame) => frame.url().startsWith(ownOrigin));
    expect(inner).toBeDefined();
    await inner!.waitForFunction(() => (window as unknown as { ready?: boolean }).ready === true);
    await inner!.evaluate(() => (window as unknown as { call: (...a: unknown[]) => void }).call("a", "get_settings"));
    expect(await inner!.evaluate(() => (window as unknown as { outcomes: unknown }).outcomes)).toEqual({
      a: { refused: "The page is not running inside Vantorel" },
    });
    expect(await inner!.evaluate(() => (window as unknown as { __posted: unknown[] }).__posted)).toEqual([]);
  });

  it("moves the window from the page's title bar and toggles maximised on a double click, but not from its controls", async () => {
    const page = await open({
      body: `<header data-drag-region style="height:40px;background:#333"><span id="title">Vantorel</span>
        <button id="close" style="margin-left:300px">x</button></header>`,
    });
    await call(page, "start", "status_now");
    const names = async () => (await posted(page)).map((message) => message.name);
    await expect.poll(names).toEqual(["status_now"]);

    await page.mouse.move(20, 20);
    await page.mouse.down();
    await page.mouse.move(60, 25);
    await page.mouse.up();
    await expect.poll(names).toEqual(["status_now", "window.start_dragging"]);

    // A press that does not move is no drag.
    await page.mouse.click(20, 20);
    await page.locator("#title").dblclick();
    await expect.poll(names).toEqual(["status_now", "window.start_dragging", "window.toggle_maximize"]);

    await page.locator("#close").hover();
    await page.mouse.down();
    await page.mouse.move(400, 30);
    await page.mouse.up();
    await page.locator("#close").dblclick();
    expect(await names()).toEqual(["status_now", "window.start_dragging", "window.toggle_maximize"]);
  });

  it("takes no bridge that a script puts on the window: its calls still go to the program", async () => {
    const page = await open();
    await page.evaluate(() => {
      const host = window as unknown as { __VANTOREL__: unknown };
      host.__VANTOREL__ = { invoke: async (name: string) => `stand-in:${name}`, listen: () => () => {} };
    });
    await call(page, "a", "status_now");
    await expect.poll(() => posted(page)).toEqual([{ secret, id: 1, name: "status_now", args: {} }]);
    await deliver(page, { kind: "reply", id: 1, ok: "program" });
    await expect.poll(() => outcomes(page)).toEqual({ a: { ok: "program" } });
  });
});
