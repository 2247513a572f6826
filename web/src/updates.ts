// The page's update schedule: when to look for an update, downloading it with its progress,
// and installing it. One schedule per document, started by the shell; every component reads
// its state through `useUpdateState`.
//
// An update that finishes downloading while the window is hidden is installed at once and the
// program restarts: nobody is looking. With the window open it waits for the user's "Restart
// to update".

import { useEffect, useState } from "preact/hooks";

import { appWindow, restartProgram, updater, type DownloadEvent, type HeldBackOffer, type UpdateOffer } from "./platform";

// Replaced whole at every change.
export type UpdateState =
  // checkedAt: when a check last found nothing newer (ms since 1970); error: why the last
  // check or install that the user started failed, and failed: which of the two it was;
  // heldBack: the offer that the last check found but the program will not download.
  | { stage: "idle"; checkedAt?: number; error?: string; failed?: "check" | "install"; heldBack?: HeldBackOffer }
  | { stage: "checking" }
  | { stage: "downloading"; version: string; percent: number }
  | { stage: "ready"; version: string }
  | { stage: "installing"; version: string };

export interface UpdatePlatform {
  check(): Promise<UpdateOffer | HeldBackOffer | null>;
  download(offer: UpdateOffer, onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(offer: UpdateOffer): Promise<void>;
  restart(): Promise<void>;
  windowVisible(): Promise<boolean>;
}

export const firstCheckAfter = 15_000;
export const checkEvery = 6 * 60 * 60 * 1000;

// Whole percent of `received` out of `total`; 0 while the total is unknown.
export function downloadPercent(received: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.round((received / total) * 100));
}

export interface UpdateSchedule {
  state(): UpdateState;
  // `listener` hears every change until the returned function is called.
  subscribe(listener: (state: UpdateState) => void): () => void;
  // The first call starts the timers: a check 15 s from now, and one every 6 hours from now.
  start(): void;
  // Does nothing unless idle. Only a check the user started (`manual`) keeps its error.
  check(manual?: boolean): Promise<void>;
  // Installs the downloaded update and restarts; does nothing unless one is ready.
  install(): Promise<void>;
}

export function createUpdateSchedule(platform: UpdatePlatform): UpdateSchedule {
  let state: UpdateState = { stage: "idle" };
  let downloaded: UpdateOffer | null = null;
  let started = false;
  // The time of the last check that found nothing newer: a failure never stands in for it.
  let checkedAt: number | undefined;
  // What that check found held back, shown until a check finds otherwise, whoever started it.
  let heldBack: HeldBackOffer | undefined;
  const listeners = new Set<(state: UpdateState) => void>();

  const set = (next: UpdateState) => {
    state = next;
    listeners.forEach((listener) => listener(next));
  };

  const idle = (error?: string, failed: "check" | "install" = "check") =>
    set({ stage: "idle", checkedAt, ...(heldBack && { heldBack }), ...(error !== undefined && { error, failed }) });

  const installNow = async (manual: boolean) => {
    const offer = downloaded;
    if (!offer || state.stage !== "ready") return;
    set({ stage: "installing", version: state.version });
    try {
      await platform.install(offer);
      await platform.restart();
    } catch (failure) {
      // The download is spent either way; a new check fetches it again.
      downloaded = null;
      idle(manual ? String(failure) : undefined, "install");
    }
  };

  const check = async (manual = false) => {
    if (state.stage !== "idle") return;
    set({ stage: "checking" });
    let offer: UpdateOffer | HeldBackOffer | null;
    try {
      offer = await platform.check();
      if (!offer || "heldBack" in offer) {
        checkedAt = Date.now();
        heldBack = offer ?? undefined;
        idle();
        return;
      }
      heldBack = undefined;
      const version = offer.version;
      set({ stage: "downloading", version, percent: 0 });
      let total = 0;
      let received = 0;
      await platform.download(offer, (event) => {
        if (event.event === "Started") {
          total = event.data.contentLength ?? 0;
        } else if (event.event === "Progress") {
          received += event.data.chunkLength;
          set({ stage: "downloading", version, percent: downloadPercent(received, total) });
        }
      });
      downloaded = offer;
      set({ stage: "ready", version });
      if (await platform.windowVisible()) return;
    } catch (failure) {
      idle(manual ? String(failure) : undefined);
      return;
    }
    await installNow(manual);
  };

  return {
    state: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      if (started) return;
      started = true;
      setTimeout(() => void check(), firstCheckAfter);
      setInterval(() => void check(), checkEvery);
    },
    check,
    // Only the user starts an install this way, so its failure is theirs to see.
    install: () => installNow(true),
  };
}

const schedule = createUpdateSchedule({
  check: updater.check,
  download: updater.download,
  install: updater.install,
  restart: restartProgram,
  windowVisible: appWindow.isVisible,
});

export const startUpdateSchedule = () => schedule.start();
export const checkForUpdate = (manual = false) => schedule.check(manual);
export const installUpdate = () => schedule.install();

// The schedule's state, following its changes while the component is mounted.
export function useUpdateState(): UpdateState {
  const [state, setState] = useState(schedule.state);
  useEffect(() => {
    setState(schedule.state());
    return schedule.subscribe(setState);
  }, []);
  return state;
}
