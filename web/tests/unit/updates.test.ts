import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { DownloadEvent, HeldBackOffer, UpdateOffer } from "../../src/platform";
import { checkEvery, createUpdateSchedule, downloadPercent, firstCheckAfter, type UpdatePlatform, type UpdateState } from "../../src/updates";

type Step = "check" | "download" | "windowVisible" | "install" | "restart";

// The updater and process facilities as the schedule sees them: what they answer is set by the
// test, every call is recorded, and a step can be held until the test lets it go.
class FakeUpdater implements UpdatePlatform {
  offer: UpdateOffer | HeldBackOffer | null = null;
  events: DownloadEvent[] = [
    { event: "Started", data: { contentLength: 100 } },
    { event: "Progress", data: { chunkLength: 100 } },
    { event: "Finished" },
  ];
  visible = true;
  failing: Partial<Record<Step, string>> = {};
  held: Partial<Record<Step, () => void>> = {};
  holding = new Set<Step>();
  calls: string[] = [];

  private async step(name: Step, detail = ""): Promise<void> {
    this.calls.push(detail ? `${name} ${detail}` : name);
    if (this.holding.has(name)) await new Promise<void>((release) => (this.held[name] = release));
    const failure = this.failing[name];
    if (failure !== undefined) throw failure;
  }

  async check() {
    await this.step("check");
    return this.offer;
  }
  async download(offer: UpdateOffer, onEvent: (event: DownloadEvent) => void) {
    await this.step("download", offer.version);
    this.events.forEach(onEvent);
  }
  async install(offer: UpdateOffer) {
    await this.step("install", offer.version);
  }
  async restart() {
    await this.step("restart");
  }
  async windowVisible() {
    await this.step("windowVisible");
    return this.visible;
  }
}

const offer = (version = "0.2.0"): UpdateOffer => ({ id: 7, version, currentVersion: "0.1.5" });

const start = Date.UTC(2024, 4, 1, 10, 0, 0);

let updater: FakeUpdater;
let schedule: ReturnType<typeof createUpdateSchedule>;
let states: UpdateState[];

beforeEach(() => {
  vi.useFakeTimers({ now: start });
  updater = new FakeUpdater();
  schedule = createUpdateSchedule(updater);
  states = [];
  schedule.subscribe((state) => states.push(state));
});

afterEach(() => {
  vi.useRealTimers();
});

const checks = () => updater.calls.filter((call) => call === "check").length;

describe("update timers", () => {
  it("checks 15 s after the start and every 6 hours counted from the start, however often it is started", async () => {
    schedule.start();
    schedule.start();
    await vi.advanceTimersByTimeAsync(firstCheckAfter - 1);
    expect(checks()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(1);
    expect(schedule.state()).toEqual({ stage: "idle", checkedAt: start + firstCheckAfter });
    await vi.advanceTimersByTimeAsync(checkEvery - firstCheckAfter - 1);
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(2);
    expect(schedule.state()).toEqual({ stage: "idle", checkedAt: start + checkEvery });
    await vi.advanceTimersByTimeAsync(checkEvery);
    expect(checks()).toBe(3);
  });

  it("starts no check while an update waits to be installed", async () => {
    updater.offer = offer();
    schedule.start();
    await vi.advanceTimersByTimeAsync(firstCheckAfter);
    expect(schedule.state()).toEqual({ stage: "ready", version: "0.2.0" });
    await vi.advanceTimersByTimeAsync(3 * checkEvery);
    expect(checks()).toBe(1);
    expect(schedule.state()).toEqual({ stage: "ready", version: "0.2.0" });
    expect(updater.calls).not.toContain("install 0.2.0");
  });
});

describe("an offered update", () => {
  it("is downloaded with its progress, waits while the window shows, and installs and restarts when asked", async () => {
    updater.offer = offer();
    updater.events = [
      { event: "Started", data: { contentLength: 300 } },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Progress", data: { chunkLength: 101 } },
      { event: "Progress", data: { chunkLength: 99 } },
      { event: "Finished" },
    ];
    await schedule.check(true);
    expect(states).toEqual([
      { stage: "checking" },
      { stage: "downloading", version: "0.2.0", percent: 0 },
      { stage: "downloading", version: "0.2.0", percent: 33 },
      { stage: "downloading", version: "0.2.0", percent: 67 },
      { stage: "downloading", version: "0.2.0", percent: 100 },
      { stage: "ready", version: "0.2.0" },
    ]);
    expect(updater.calls).toEqual(["check", "download 0.2.0", "windowVisible"]);

    states = [];
    await schedule.install();
    expect(states).toEqual([{ stage: "installing", version: "0.2.0" }]);
    expect(updater.calls.slice(3)).toEqual(["install 0.2.0", "restart"]);
  });

  it("is installed at once, and the program restarted, when the window is hidden", async () => {
    updater.offer = offer();
    updater.visible = false;
    schedule.start();
    await vi.advanceTimersByTimeAsync(firstCheckAfter);
    expect(updater.calls).toEqual(["check", "download 0.2.0", "windowVisible", "install 0.2.0", "restart"]);
    expect(states.slice(-2)).toEqual([
      { stage: "ready", version: "0.2.0" },
      { stage: "installing", version: "0.2.0" },
    ]);
  });

  it.each([
    ["no total length", null, [500, 500], [0, 0]],
    ["a total of 0", 0, [10], [0]],
    ["halves round to the nearest", 8, [1, 2, 5], [13, 38, 100]],
    ["more bytes than announced", 100, [60, 60], [60, 100]],
  ] as const)("reports whole percents with %s", async (_name, contentLength, chunks, percents) => {
    updater.offer = offer();
    updater.events = [
      { event: "Started", data: { contentLength } },
      ...chunks.map((chunkLength): DownloadEvent => ({ event: "Progress", data: { chunkLength } })),
      { event: "Finished" },
    ];
    await schedule.check();
    const seen = states.flatMap((state) => (state.stage === "downloading" ? [state.percent] : []));
    expect(seen).toEqual([0, ...percents]);
  });

  it("computes the percent from what arrived of the total", () => {
    expect([downloadPercent(0, 0), downloadPercent(5, 0), downloadPercent(1, 3), downloadPercent(2, 3), downloadPercent(3, 3)]).toEqual([0, 0, 33, 67, 100]);
  });
});

describe("an offer that is held back", () => {
  const notTaken: HeldBackOffer = { heldBack: "notTaken", version: "0.2.0", currentVersion: "0.1.5" };
  const notWritable: HeldBackOffer = { heldBack: "folderNotWritable", version: "0.2.0", currentVersion: "0.1.5", folder: "/opt/vantorel" };

  // Timed checks keep no errors, but what they find held back is the very thing a hidden window
  // would otherwise never show.
  it.each([
    ["an update that did not take", notTaken],
    ["a folder that takes no file", notWritable],
  ] as const)("is kept from %s, by a timed check too, and downloads nothing", async (_name, held) => {
    updater.offer = held;
    schedule.start();
    await vi.advanceTimersByTimeAsync(firstCheckAfter);
    expect(schedule.state()).toEqual({ stage: "idle", checkedAt: start + firstCheckAfter, heldBack: held });
    expect(updater.calls).toEqual(["check"]);
  });

  it("stays through a failed check and goes when a check finds otherwise", async () => {
    updater.offer = notTaken;
    await schedule.check();
    vi.setSystemTime(start + 1000);
    updater.failing.check = "The update feed answered with status 503";
    await schedule.check();
    expect(schedule.state()).toEqual({ stage: "idle", checkedAt: start, heldBack: notTaken });
    await schedule.check(true);
    expect(schedule.state()).toEqual({ stage: "idle", checkedAt: start, heldBack: notTaken, error: "The update feed answered with status 503", failed: "check" });

    delete updater.failing.check;
    updater.offer = null;
    await schedule.check();
    expect(schedule.state()).toEqual({ stage: "idle", checkedAt: start + 1000 });

    updater.offer = notWritable;
    await schedule.check();
    updater.offer = offer();
    await schedule.check();
    expect(schedule.state()).toEqual({ stage: "ready", version: "0.2.0" });
    await schedule.install();
    expect(updater.calls.filter((call) => call !== "check" && call !== "windowVisible")).toEqual(["download 0.2.0", "install 0.2.0", "restart"]);
  });
});

describe("failures", () => {
  // Each failing step, in a check the user started and in a timed one. The time shown as
  // "checked" is that of the last check that found nothing newer, never of a failure.
  // `failed` is the step the error is shown for: installing covers the restart after it.
  const cases: { step: Step; visible: boolean; error: string; failed: "check" | "install" }[] = [
    { step: "check", visible: true, error: "The update feed answered with status 503", failed: "check" },
    { step: "download", visible: true, error: "The update's signature does not match its download", failed: "check" },
    { step: "windowVisible", visible: true, error: "The window is gone", failed: "check" },
    { step: "install", visible: false, error: "Cannot install the update: Permission denied", failed: "install" },
    { step: "restart", visible: false, error: "Cannot start the program again", failed: "install" },
  ];
  for (const { step, visible, error, failed } of cases) {
    for (const manual of [true, false]) {
      it(`${manual ? "a check the user started" : "a timed check"} that fails at ${step} ends idle, ${manual ? "with" : "without"} the error`, async () => {
        const earlier = start + 1000;
        vi.setSystemTime(earlier);
        await schedule.check();
        expect(schedule.state()).toEqual({ stage: "idle", checkedAt: earlier });

        vi.setSystemTime(start + 60_000);
        updater.offer = offer();
        updater.visible = visible;
        updater.failing[step] = error;
        await schedule.check(manual);
        expect(schedule.state()).toEqual(manual ? { stage: "idle", checkedAt: earlier, error, failed } : { stage: "idle", checkedAt: earlier });

        // And the next check runs.
        delete updater.failing[step];
        updater.offer = null;
        await schedule.check();
        expect(schedule.state()).toEqual({ stage: "idle", checkedAt: start + 60_000 });
      });
    }
  }

  it("never reads as checked when no check has found nothing newer yet", async () => {
    updater.failing.check = "The update feed is not valid: not JSON";
    schedule.start();
    await vi.advanceTimersByTimeAsync(firstCheckAfter);
    expect(checks()).toBe(1);
    expect(schedule.state()).toEqual({ stage: "idle", checkedAt: undefined });
  });

  it("goes back to idle with the error when the install the user asked for fails, and a new check downloads again", async () => {
    updater.offer = offer();
    await schedule.check();
    updater.failing.install = "Cannot install the update: Read-only file system";
    await schedule.install();
    expect(states.slice(-2)).toEqual([
      { stage: "installing", version: "0.2.0" },
      { stage: "idle", checkedAt: undefined, error: "Cannot install the update: Read-only file system", failed: "install" },
    ]);
    // Nothing is left to install until a check downloads it again.
    await schedule.install();
    expect(updater.calls.filter((call) => call.startsWith("install"))).toHaveLength(1);

    delete updater.failing.install;
    await schedule.check(true);
    await schedule.install();
    expect(updater.calls.slice(-4)).toEqual(["download 0.2.0", "windowVisible", "install 0.2.0", "restart"]);
  });
});

describe("one thing at a time", () => {
  it("ignores a check while one runs and an install while nothing is ready", async () => {
    updater.holding.add("check");
    const first = schedule.check();
    await schedule.install();
    await schedule.check(true);
    expect(updater.calls).toEqual(["check"]);
    expect(schedule.state()).toEqual({ stage: "checking" });
    updater.held.check!();
    await first;
    expect(schedule.state().stage).toBe("idle");
  });

  it("holds the install while the download runs and ignores a check meanwhile", async () => {
    updater.offer = offer();
    updater.holding.add("download");
    const running = schedule.check();
    await vi.advanceTimersByTimeAsync(0);
    expect(schedule.state()).toEqual({ stage: "downloading", version: "0.2.0", percent: 0 });
    await schedule.install();
    await schedule.check(true);
    expect(updater.calls).toEqual(["check", "download 0.2.0"]);
    updater.held.download!();
    await running;
    expect(schedule.state()).toEqual({ stage: "ready", version: "0.2.0" });
  });

  it("tells every listener of every change until it stops listening", async () => {
    const other: string[] = [];
    const stop = schedule.subscribe((state) => other.push(state.stage));
    await schedule.check();
    stop();
    await schedule.check();
    expect(other).toEqual(["checking", "idle"]);
    expect(states.map((state) => state.stage)).toEqual(["checking", "idle", "checking", "idle"]);
  });
});
