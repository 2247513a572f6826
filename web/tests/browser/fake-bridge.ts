// The bridge as the browser tests build the page: in place of src/bridge.ts, the page's
// commands and events go to an in-page back end that the tests set up (window.__fakeSetup, read
// once when the page starts) and drive (window.fake): replies can be held, delayed or failed, events sent,
// dialogs answered, and every call is recorded. The updater offers `fake.offer` (none when null)
// and downloads it as `fake.download` says: the events are sent when the download's reply is
// released, before it resolves.

import type { Bridge } from "../../src/bridge";
import type { HeldBackOffer, UpdateOffer } from "../../src/platform";
import { leagueHandlers, type LeagueSetup, leagueState } from "./fake-league";
import { movieHandlers, type MoviesSetup, movieState } from "./fake-movies";

interface Download {
  contentLength: number | null;
  chunks: number[];
}

type Args = Record<string, unknown>;
type Handler = (args: Args) => unknown;

interface Held {
  name: string;
  args: Args;
  settle: () => void;
}

interface Setup extends MoviesSetup, LeagueSetup {
  settings?: Record<string, unknown>;
  shown?: Record<string, unknown> | null;
  appNames?: Record<string, string>;
  files?: Record<string, string>;
  autostart?: boolean;
  failing?: Record<string, string>;
  hold?: string[];
  idleSeconds?: number;
  // what is open and playing: open_apps, open_tabs and media_now answer these lists
  openApps?: unknown[];
  openTabs?: unknown[];
  media?: unknown[];
  // site_title: the cut title for a match text ("" for a home page); no entry answers null
  siteTitles?: Record<string, string>;
  // an offer, one held back (which has no id and is never downloaded), or none
  offer?: UpdateOffer | HeldBackOffer | null;
  download?: Download;
  visible?: boolean;
}

declare global {
  interface Window {
    __fakeSetup?: Setup;
    fake: ReturnType<typeof makeFake>;
  }
}

const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

function makeFake(setup: Setup) {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const fake = {
    settings: clone(setup.settings ?? {}) as Record<string, unknown>,
    shown: setup.shown === undefined ? null : clone(setup.shown),
    appNames: { ...(setup.appNames ?? {}) } as Record<string, string>,
    files: { ...(setup.files ?? {}) } as Record<string, string>,
    autostart: setup.autostart ?? false,
    idleSeconds: setup.idleSeconds ?? 0,
    openApps: clone(setup.openApps ?? []),
    openTabs: clone(setup.openTabs ?? []),
    media: clone(setup.media ?? []),
    siteTitles: { ...(setup.siteTitles ?? {}) } as Record<string, string>,
    offer: (setup.offer ?? null) as UpdateOffer | HeldBackOffer | null,
    download: setup.download ?? ({ contentLength: 1000, chunks: [400, 600] } as Download),
    // whether the main window shows
    visible: setup.visible ?? true,
    // ids of the offers downloaded and installed, in order
    downloaded: [] as number[],
    installed: [] as number[],
    // command or operation name -> error text it fails with
    failing: { ...(setup.failing ?? {}) } as Record<string, string>,
    // names whose replies wait until released
    holding: new Set<string>(setup.hold ?? []),
    held: [] as Held[],
    // what the next save or open dialog answers
    dialogAnswers: [] as unknown[],
    calls: [] as { name: string; args: Args }[],
    ...movieState(setup),
    ...leagueState(setup),
    emit(event: string, payload: unknown) {
      listeners.get(event)?.forEach((listener) => listener(clone(payload)));
    },
    // Answers the held calls of `name` (all held calls when none), oldest first or in the
    // given order of their indexes.
    release(name?: string, order?: number[]) {
      const matching = fake.held.filter((entry) => !name || entry.name === name);
      const chosen = order ? order.map((index) => matching[index]) : matching;
      for (const entry of chosen) {
        fake.held.splice(fake.held.indexOf(entry), 1);
        entry.settle();
      }
    },
    count(name: string) {
      return fake.calls.filter((call) => call.name === name).length;
    },
    listening(event: string) {
      return listeners.get(event)?.size ?? 0;
    },
    listen(event: string, handler: (payload: unknown) => void) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set!.delete(handler);
    },
  };

  const readyStatus = {
    id: "ready-chilling", name: "Chilling", kind: "playing", title: "", details: "Just chilling", state: "",
    largeImage: "", largeText: "", smallImage: "", smallText: "", buttons: [], timer: true, length: 0, appId: "", group: "Ready-made",
  };

  const readyRule = {
    id: "ready-vlc", kind: "media", on: true, name: "VLC", exes: [], matches: "vlc", strip: "", home: "site",
    timerPerPage: true, status: "", appId: "", ready: "vlc",
  };

  const handlers: Record<string, Handler> = {
    get_settings: () => fake.settings,
    save_settings: ({ settings }) => {
      const next = settings as Record<string, unknown>;
      if (!["custom", "follow", "off"].includes(next.mode as string)) throw "Unknown mode";
      const ids = [next.defaultApp, ...((next.apps as { id: string }[]) ?? []).map((app) => app.id)];
      if (ids.some((id) => typeof id === "string" && !/^\d*$/.test(id.trim()))) throw "A Discord application ID is only digits";
      fake.settings = { ...clone(next), movie: fake.settings.movie ?? null };
      fake.emit("settings", fake.settings);
      return fake.settings;
    },
    restore_ready_made: () => {
      const statuses = fake.settings.statuses as { id: string }[];
      if (!statuses.some((status) => status.id === readyStatus.id)) statuses.push(clone(readyStatus));
      const rules = (fake.settings.rules ?? []) as { ready: string }[];
      if (!rules.some((rule) => rule.ready === readyRule.ready)) fake.settings.rules = [...rules, clone(readyRule)];
      fake.emit("settings", fake.settings);
      return fake.settings;
    },
    export_settings: ({ path }) => {
      fake.files[path as string] = JSON.stringify(fake.settings, null, 2);
      return null;
    },
    import_settings: ({ path }) => {
      const text = fake.files[path as string];
      if (text === undefined) throw `No such file or directory (os error 2)`;
      let parsed: Record<string, unknown>;
      try {
        parsed = JSON.parse(text);
      } catch {
        throw "That file isn't a Vantorel backup";
      }
      fake.settings = { ...fake.settings, ...parsed };
      fake.emit("settings", fake.settings);
      return fake.settings;
    },
    status_now: () => fake.shown,
    discord_retry: () => fake.shown,
    discord_app_name: ({ id }) => {
      const name = fake.appNames[String(id).trim()];
      if (name === undefined) throw "Discord doesn't know that application ID";
      return name;
    },
    idle_seconds: () => fake.idleSeconds,
    open_apps: () => fake.openApps,
    open_tabs: () => fake.openTabs,
    media_now: () => fake.media,
    // The cut title of the tab whose title has the match text, with the strip bits removed.
    site_title: ({ matches, strip }) => {
      const title = fake.siteTitles[String(matches).trim()];
      if (title === undefined) return null;
      return String(strip)
        .split(",")
        .filter((bit) => bit.trim() !== "")
        .reduce((text, bit) => text.split(bit).join(""), title)
        .trim();
    },
    close_window: () => null,
    quit: () => null,
    "window.minimize": () => null,
    "window.toggle_maximize": () => null,
    "window.is_visible": () => fake.visible,
    "dialog.save": () => (fake.dialogAnswers.length ? fake.dialogAnswers.shift() : null),
    "dialog.open": () => (fake.dialogAnswers.length ? fake.dialogAnswers.shift() : null),
    "opener.open_url": () => null,
    "autostart.is_enabled": () => fake.autostart,
    "autostart.enable": () => {
      fake.autostart = true;
      return null;
    },
    "autostart.disable": () => {
      fake.autostart = false;
      return null;
    },
    "app.version": () => "0.1.5",
    "updater.check": () => fake.offer,
    "updater.download": ({ id }) => {
      if (!fake.offer || !("id" in fake.offer) || fake.offer.id !== id) throw "The update is no longer offered";
      const send = (event: object) => fake.emit("updater-download", { id, ...event });
      send({ event: "Started", data: { contentLength: fake.download.contentLength } });
      for (const chunkLength of fake.download.chunks) send({ event: "Progress", data: { chunkLength } });
      send({ event: "Finished" });
      fake.downloaded.push(id as number);
      return null;
    },
    "updater.install": ({ id }) => {
      if (!fake.downloaded.includes(id as number)) throw "The update has not been downloaded yet";
      fake.installed.push(id as number);
      return null;
    },
    "process.restart": () => null,
    ...movieHandlers(fake),
    ...leagueHandlers(fake),
  };

  const call = (name: string, args: Args): Promise<unknown> => {
    fake.calls.push({ name, args: clone(args) });
    return new Promise((resolve, reject) => {
      const settle = () => {
        const failure = fake.failing[name];
        if (failure !== undefined) return reject(failure);
        const handler = handlers[name];
        if (!handler) return reject(`Command ${name} not found`);
        try {
          resolve(clone(handler(args) ?? null));
        } catch (error) {
          reject(error);
        }
      };
      if (fake.holding.has(name)) fake.held.push({ name, args, settle });
      else setTimeout(settle, 0);
    });
  };
  return { ...fake, call, fake };
}

const made = makeFake(window.__fakeSetup ?? {});
window.fake = made.fake as unknown as ReturnType<typeof makeFake>;
const fake = made.fake;

const fakeBridge: Bridge = {
  invoke: (name, args = {}) => made.call(name, args),
  listen: (event, handler) => fake.listen(event, handler),
};

export function bridge(): Bridge {
  return fakeBridge;
}
