import { describe, expect, it } from "vitest";

import { drive, fake, openPage, quietSnapshot, settings, stopClock, until, useBrowser } from "./harness";

useBrowser();

const offer = { id: 7, version: "0.2.0", currentVersion: "0.1.5", notes: "Better", date: "2024-05-01T12:00:00Z" };
// 10:07 UTC: 12:07 in Belgrade, where the test browser lives.
const morning = Date.UTC(2024, 4, 1, 10, 7, 0);

const onSettings = (setup: Record<string, unknown> = {}, clock?: number) =>
  openPage({ settings: settings(), shown: quietSnapshot, ...setup }, { page: "settings" }, undefined, clock);

type Page = Awaited<ReturnType<typeof openPage>>["page"];

// What the Updates row and the sidebar show.
async function seen(page: Page) {
  const row = page.locator(".updates-row");
  const button = row.getByRole("button");
  const pill = page.locator(".update-pill");
  return {
    hint: await row.locator(".hint").textContent(),
    button: await button.textContent(),
    enabled: await button.isEnabled(),
    pill: (await pill.count()) ? { text: await pill.textContent(), title: await pill.getAttribute("title"), enabled: await pill.isEnabled() } : null,
  };
}

const danger = "rgb(229, 72, 77)";
const hintColour = (page: Page) => page.locator(".updates-row .hint").evaluate((element) => getComputedStyle(element).color);

describe("Updates row and update pill", () => {
  it("go through checking, downloading, ready and installing, and the pill restarts into the update", async () => {
    const { page } = await onSettings({ offer, hold: ["updater.check", "updater.download", "updater.install"], download: { contentLength: 1000, chunks: [600] } });
    const row = page.locator(".updates-row");
    await page.locator(".about").waitFor();
    expect(await seen(page)).toEqual({ hint: "Updates download and install by themselves.", button: "Check now", enabled: true, pill: null });

    await row.getByRole("button", { name: "Check now" }).click();
    await expect.poll(() => seen(page)).toEqual({ hint: "Checking for updates…", button: "Check now", enabled: false, pill: null });
    // A second click does nothing while the check runs.
    await row.getByRole("button").click({ force: true });
    expect(await fake(page, 'fake.count("updater.check")')).toBe(1);

    await drive(page, 'fake.release("updater.check")');
    await expect.poll(() => seen(page)).toEqual({ hint: "Downloading 0.2.0… 0%", button: "Check now", enabled: false, pill: null });
    expect(await fake(page, 'fake.calls.find((call) => call.name === "updater.download").args')).toEqual({ id: 7 });
    await drive(page, 'fake.emit("updater-download", { id: 7, event: "Started", data: { contentLength: 1000 } })');
    await drive(page, 'fake.emit("updater-download", { id: 7, event: "Progress", data: { chunkLength: 400 } })');
    await expect.poll(() => row.locator(".hint").textContent()).toBe("Downloading 0.2.0… 40%");

    await drive(page, 'fake.release("updater.download")');
    const ready = { text: "Restart to update", title: "Version 0.2.0 is downloaded", enabled: true };
    await expect.poll(() => seen(page)).toEqual({ hint: "0.2.0 is ready", button: "Restart to update", enabled: true, pill: ready });
    expect(await fake(page, 'fake.count("updater.install")')).toBe(0);

    await page.getByRole("button", { name: "Restart to update" }).first().click();
    const installing = { text: "Updating…", title: "Version 0.2.0 is downloaded", enabled: false };
    await expect.poll(() => seen(page)).toEqual({ hint: "Installing 0.2.0…", button: "Check now", enabled: false, pill: installing });
    expect(await fake(page, 'fake.count("process.restart")')).toBe(0);
    await drive(page, 'fake.release("updater.install")');
    await until(page, 'fake.count("process.restart") === 1');
    expect(await fake(page, "fake.installed")).toEqual([7]);
  });

  it("shows the pill's icon alone in a narrow window, still named", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot, offer }, { page: "settings" }, { width: 1000, height: 700 });
    await page.locator(".updates-row").getByRole("button", { name: "Check now" }).click();
    const pill = page.getByRole("button", { name: "Restart to update" }).first();
    await pill.waitFor();
    expect(await pill.evaluate((element) => element.classList.contains("update-pill"))).toBe(true);
    expect(await page.locator(".update-pill-text").isVisible()).toBe(false);
  });

  it("says when it last found nothing newer, in red when a check the user started fails, and never counts a failure as checked", async () => {
    const { page } = await onSettings({}, morning);
    const row = page.locator(".updates-row");
    await row.locator(".hint").waitFor();
    await page.clock.fastForward(15_000);
    await expect.poll(() => row.locator(".hint").textContent()).toBe("Up to date (checked 12:07)");
    expect(await hintColour(page)).not.toBe(danger);

    await drive(page, 'fake.failing["updater.check"] = "The update feed answered with status 404"');
    await row.getByRole("button", { name: "Check now" }).click();
    await expect.poll(() => row.locator(".hint").textContent()).toBe("Couldn't check: The update feed answered with status 404");
    expect(await hintColour(page)).toBe(danger);
    expect(await row.getByRole("button", { name: "Check now" }).isEnabled()).toBe(true);

    // A timed check that fails keeps no error, and the time stays that of the last good check.
    await page.clock.fastForward("06:00:00");
    await until(page, 'fake.count("updater.check") === 3');
    await expect.poll(() => row.locator(".hint").textContent()).toBe("Up to date (checked 12:07)");
  });

  it("checks by itself 15 s after the page opens and again 6 hours after it opened", async () => {
    const { page } = await onSettings({ failing: { "updater.check": "The update feed is not valid: expected value at line 1 column 1" } }, morning);
    const hint = page.locator(".updates-row .hint");
    await hint.waitFor();
    // Opened again with the page's clock stopped: its 15 s and 6 hours count from that start, on
    // a clock that moves only as the test moves it (all that comes due runs before runFor
    // returns), however long the page takes to open here.
    await stopClock(page);
    await page.reload();
    await page.clock.runFor(10_000);
    await hint.waitFor();
    expect(await fake(page, 'fake.count("updater.check")')).toBe(0);
    await page.clock.runFor(5_500);
    expect(await fake(page, 'fake.count("updater.check")')).toBe(1);
    // A failed timed check reads neither as an error nor as up to date.
    expect(await hint.textContent()).toBe("Updates download and install by themselves.");

    await drive(page, 'delete fake.failing["updater.check"]; fake.offer = ' + JSON.stringify(offer));
    await page.clock.runFor("05:59:00");
    expect(await fake(page, 'fake.count("updater.check")')).toBe(1);
    await page.clock.runFor(60_000);
    expect(await fake(page, 'fake.count("updater.check")')).toBe(2);
    await expect.poll(() => page.locator(".update-pill").textContent()).toBe("Restart to update");
    expect(await fake(page, "fake.installed")).toEqual([]);
  });

  it("installs at once and restarts, without a click, when the update arrives with the window hidden", async () => {
    const { page } = await openPage({ settings: settings(), shown: quietSnapshot, offer, visible: false }, { page: "home" }, undefined, morning);
    await page.locator('[data-page="home"]').waitFor();
    await page.clock.fastForward(15_000);
    await until(page, 'fake.count("process.restart") === 1');
    expect(await fake(page, "fake.calls.map((call) => call.name).filter((name) => /^(updater|process|window)/.test(name))")).toEqual([
      "updater.check",
      "updater.download",
      "window.is_visible",
      "updater.install",
      "process.restart",
    ]);
    expect(await fake(page, "fake.installed")).toEqual([7]);
  });

  it("goes back to Check now with the reason when the install fails, and the next check offers the update again", async () => {
    const { page } = await onSettings({ offer, failing: { "updater.install": "Cannot install the update: Permission denied" } });
    const row = page.locator(".updates-row");
    await row.getByRole("button", { name: "Check now" }).click();
    await row.getByRole("button", { name: "Restart to update" }).click();
    await expect.poll(() => seen(page)).toEqual({
      hint: "Couldn't install: Cannot install the update: Permission denied",
      button: "Check now",
      enabled: true,
      pill: null,
    });
    expect(await hintColour(page)).toBe(danger);
    expect(await fake(page, 'fake.count("process.restart")')).toBe(0);

    await drive(page, 'delete fake.failing["updater.install"]');
    await row.getByRole("button", { name: "Check now" }).click();
    await page.locator(".update-pill").click();
    await until(page, 'fake.count("process.restart") === 1');
    expect(await fake(page, "[fake.downloaded, fake.installed]")).toEqual([[7, 7], [7]]);
  });

  it("says in red why an offer is held back, after a timed check too, and downloads nothing", async () => {
    const notTaken = { heldBack: "notTaken", version: "0.2.0", currentVersion: "0.1.5" };
    const { page } = await onSettings({ offer: notTaken }, morning);
    const row = page.locator(".updates-row");
    await row.locator(".hint").waitFor();
    await page.clock.fastForward(15_000);
    await expect.poll(() => seen(page)).toEqual({
      hint: "Couldn't install: the update did not take (still 0.1.5)",
      button: "Check now",
      enabled: true,
      pill: null,
    });
    expect(await hintColour(page)).toBe(danger);

    const notWritable = { heldBack: "folderNotWritable", version: "0.2.0", currentVersion: "0.1.5", folder: "/opt/vantorel" };
    await drive(page, "fake.offer = " + JSON.stringify(notWritable));
    await row.getByRole("button", { name: "Check now" }).click();
    await expect.poll(() => row.locator(".hint").textContent()).toBe("Couldn't install 0.2.0: the folder /opt/vantorel is not writable");
    expect(await hintColour(page)).toBe(danger);
    expect(await fake(page, 'fake.count("updater.download")')).toBe(0);

    await drive(page, "fake.offer = null");
    await row.getByRole("button", { name: "Check now" }).click();
    await expect.poll(() => row.locator(".hint").textContent()).toBe("Up to date (checked 12:07)");
    expect(await hintColour(page)).not.toBe(danger);
  });

  it("says why an offer is held back in the page's language, the version and folder as they are", async () => {
    const notWritable = { heldBack: "folderNotWritable", version: "0.2.0", currentVersion: "0.1.5", folder: "/opt/vantorel" };
    const { page } = await openPage({ settings: settings({ lang: "sr-cyrl" }), shown: quietSnapshot, offer: notWritable }, { page: "settings" });
    const row = page.locator(".updates-row");
    await row.getByRole("button", { name: "Провери сада" }).click();
    await expect.poll(() => row.locator(".hint").textContent()).toBe("Инсталација 0.2.0 није успела: у фасциклу /opt/vantorel не може да се пише");
    await drive(page, 'fake.offer = { heldBack: "notTaken", version: "0.2.0", currentVersion: "0.1.5" }');
    await row.getByRole("button", { name: "Провери сада" }).click();
    await expect.poll(() => row.locator(".hint").textContent()).toBe("Инсталација није успела: ажурирање се није примило (и даље 0.1.5)");
  });

  it("speaks the page's language", async () => {
    const { page } = await openPage({ settings: settings({ lang: "sr-cyrl" }), shown: quietSnapshot, offer }, { page: "settings" });
    const row = page.locator(".updates-row");
    await row.getByRole("button", { name: "Провери сада" }).click();
    await expect.poll(() => seen(page)).toEqual({
      hint: "0.2.0 је спремна",
      button: "Рестартуј за ажурирање",
      enabled: true,
      pill: { text: "Рестартуј за ажурирање", title: "Верзија 0.2.0 је преузета", enabled: true },
    });
  });
});
