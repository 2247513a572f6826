// The shell: title bar, navigation, status pill, error banner and the current page. It holds
// the page's copy of the settings and the engine's last snapshot, and is the one place that
// saves settings.

import type { ComponentType } from "preact";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";

import { backend } from "./backend";
import { focusHeadingIfLost, focusWhenShown, pageHeading } from "./focus";
import { pageText, setPageLanguage } from "./i18n";
import { Icon, type IconName } from "./icons";
import { FollowPage } from "./pages/follow";
import { HomePage } from "./pages/home";
import { LeaguePage } from "./pages/league";
import { MoviesPage } from "./pages/movies";
import { SettingsPage } from "./pages/settings";
import { StatusesPage } from "./pages/statuses";
import { appWindow, listen } from "./platform";
import { applyTheme, defaultTheme } from "./theme";
import type { PageProps, Settings, StatusSnapshot } from "./types";
import { startUpdateSchedule } from "./updates";
import { IconButton } from "./widgets/icon-button";
import { UpdatePill } from "./widgets/update-pill";

export const pages: { id: string; label: string; icon: IconName; component?: ComponentType<PageProps> }[] = [
  { id: "home", label: "Home", icon: "home", component: HomePage },
  { id: "statuses", label: "My statuses", icon: "statuses", component: StatusesPage },
  { id: "follow", label: "Follow list", icon: "follow", component: FollowPage },
  { id: "movies", label: "Movies & shows", icon: "movies", component: MoviesPage },
  { id: "league", label: "League", icon: "league", component: LeaguePage },
  { id: "settings", label: "Settings", icon: "settings", component: SettingsPage },
];

export type PillState = "live" | "idle" | "off" | "error" | "setup";

const pillTexts: Record<PillState, string> = {
  live: "Showing on Discord",
  idle: "Connected, nothing showing",
  off: "Discord isn't open",
  error: "Can't reach Discord",
  setup: "Set up your Discord app",
};

// What the pill says under its dot in the narrow sidebar.
const pillShortTexts: Record<PillState, string> = {
  live: "Live",
  idle: "Idle",
  off: "Closed",
  error: "Error",
  setup: "Set up",
};

// The width at which the sidebar shows its icons only (as the style sheet has it).
const narrowSidebar = "(max-width: 1100px)";

// Whether the sidebar is narrow: its labels then show as tooltips only.
function useNarrowSidebar(): boolean {
  const query = useMemo(() => window.matchMedia(narrowSidebar), []);
  const [narrow, setNarrow] = useState(query.matches);
  useEffect(() => {
    const changed = () => setNarrow(query.matches);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, [query]);
  return narrow;
}

export function pillState(settings: Settings | null, shown: StatusSnapshot | null): PillState | null {
  if (!shown) return null;
  if (settings && settings.apps.length === 0) return "setup";
  if (shown.error) return "error";
  if (!shown.discordOpen) return "off";
  return shown.showing ? "live" : "idle";
}

function storedPage(): string {
  try {
    return localStorage.getItem("page") || "home";
  } catch {
    return "home";
  }
}

function TitleBar() {
  return (
    <header class="titlebar" data-drag-region>
      <img class="titlebar-icon" src="/icon.png" alt="" width={18} height={18} />
      <div class="titlebar-name">Vantorel</div>
      <div class="titlebar-buttons">
        <IconButton icon="minimise" label={pageText("Minimise")} onClick={() => void appWindow.minimize().catch(() => {})} />
        <IconButton icon="maximise" size={14} label={pageText("Maximise")} onClick={() => void appWindow.toggleMaximize().catch(() => {})} />
        <IconButton icon="close" class="icon-button close" label={pageText("Close")} onClick={() => void backend.closeWindow().catch(() => {})} />
      </div>
    </header>
  );
}

export function App() {
  const [settings, setSettingsState] = useState<Settings | null>(null);
  const [shown, setShown] = useState<StatusSnapshot | null>(null);
  const [page, setPage] = useState(storedPage);
  const [focus, setFocus] = useState<string | null>(null);
  const [visit, setVisit] = useState(0);
  const [error, setError] = useState("");
  // Saves are numbered: only the reply to the latest one is applied, and while any is under
  // way the back end's own "settings" events (which may predate it) are not.
  const saves = useRef({ latest: 0, pending: 0 });
  // Whether an event (or the page itself) has brought a value already: a slower first fetch
  // must not put an older one back.
  const arrived = useRef({ settings: false, shown: false });

  setPageLanguage(settings?.lang);

  useEffect(() => {
    const stops = [
      listen<Settings>("settings", (next) => {
        arrived.current.settings = true;
        if (saves.current.pending === 0) setSettingsState(next);
      }),
      listen<StatusSnapshot>("shown", (next) => {
        arrived.current.shown = true;
        setShown(next);
      }),
    ];
    backend.settings().then(
      (loaded) => {
        if (!arrived.current.settings) setSettingsState(loaded);
      },
      (failure) => {
        // Without settings no page can show: say why instead of leaving the window empty.
        if (!arrived.current.settings) setError(String(failure));
      },
    );
    startUpdateSchedule();
    backend.shown().then(
      (loaded) => {
        if (!arrived.current.shown) setShown(loaded);
      },
      () => {},
    );
    return () => stops.forEach((stop) => stop());
  }, []);

  // When the window opens the person starts at the current page's heading, so that a screen
  // reader says where they are; so too when it is shown again with the focus on nothing (the
  // window keeps the control that had it otherwise). A focus put anywhere before is left alone.
  // Given with the drawing that first shows the page, before anything else can be done.
  const loaded = settings !== null;
  useLayoutEffect(() => {
    if (loaded) focusHeadingIfLost();
  }, [loaded]);
  useEffect(() => {
    const shown = () => {
      if (document.visibilityState === "visible") focusHeadingIfLost();
    };
    document.addEventListener("visibilitychange", shown);
    return () => document.removeEventListener("visibilitychange", shown);
  }, []);

  // Only the user's own theme changes the colours: before the settings arrive (or when they
  // cannot be read) the stored copy stays as it is.
  useEffect(() => {
    if (settings) applyTheme(settings.theme);
  }, [settings ? settings.theme || defaultTheme : null]);

  const save = useCallback(async (next: Settings) => {
    const number = ++saves.current.latest;
    saves.current.pending += 1;
    arrived.current.settings = true;
    setSettingsState(next);
    try {
      const stored = await backend.save(next);
      if (number === saves.current.latest) {
        setSettingsState(stored);
        setError("");
      }
    } catch (failure) {
      if (number === saves.current.latest) setError(String(failure));
    } finally {
      saves.current.pending -= 1;
    }
  }, []);

  const setSettings = useCallback((next: Settings) => {
    // Newer than any save still under way.
    saves.current.latest += 1;
    arrived.current.settings = true;
    setSettingsState(next);
  }, []);

  const go = useCallback((id: string, hint?: string) => {
    // Sent on from inside the page (a link, a menu), the person goes on at the new page's
    // heading, or where the page puts them for `hint`; from the sidebar they stay there.
    const from = document.activeElement;
    if (!hint && (!from || from === document.body || from.closest(".main"))) {
      focusWhenShown(() => (document.querySelector(`.page[data-page="${CSS.escape(id)}"]`) ? pageHeading() : null));
    }
    setPage(id);
    setFocus(hint ?? null);
    setVisit((count) => count + 1);
    try {
      localStorage.setItem("page", id);
    } catch {
      // The page still changes; only the next start opens the old one.
    }
  }, []);

  const state = pillState(settings, shown);
  const current = pages.find((entry) => entry.id === page);
  const Page = current?.component;
  const pillText = state ? pageText(pillTexts[state]) : "";
  const narrow = useNarrowSidebar();

  return (
    <div class="shell">
      <TitleBar />
      <div class="body">
        <nav class="sidebar" aria-label={pageText("Pages")}>
          <div class="nav-list">
            {pages.map((entry) => {
              const label = pageText(entry.label);
              return (
                <button
                  type="button"
                  key={entry.id}
                  class={entry.id === page ? "nav on" : "nav"}
                  title={narrow ? label : undefined}
                  aria-label={label}
                  aria-current={entry.id === page ? "page" : undefined}
                  onClick={() => go(entry.id)}
                >
                  <Icon name={entry.icon} size={18} />
                  <div class="nav-label">{label}</div>
                </button>
              );
            })}
          </div>
          <div class="sidebar-foot">
            <UpdatePill />
            <button
              type="button"
              class={`pill ${state ?? "none"}`}
              title={shown?.error || (narrow ? pillText : undefined)}
              aria-label={pillText || pageText("Discord status")}
              onClick={() => go(state === "setup" ? "settings" : "home")}
            >
              <div class="dot" />
              <div class="pill-text">{pillText}</div>
              {state ? <div class="pill-short">{pageText(pillShortTexts[state])}</div> : null}
            </button>
            <div class="visually-hidden" role="status">
              {pillText}
            </div>
            {state === "live" && shown?.source ? (
              <div class="source" title={shown.source}>
                {shown.source}
              </div>
            ) : null}
            <button type="button" class="credit" onClick={() => go("settings", "about")}>
              <Icon name="heart" size={12} />
              <div class="credit-text">{pageText("Made with care, for Discord")}</div>
            </button>
          </div>
        </nav>
        <main class="main">
          {error ? (
            <div role="alert" class="banner-wrap">
              <button type="button" class="banner" onClick={() => setError("")}>
                {error}
              </button>
            </div>
          ) : null}
          {settings ? (
            <div class="page" key={page} data-page={page}>
              {Page ? <Page settings={settings} shown={shown} save={save} setSettings={setSettings} go={go} focus={focus} visit={visit} showError={setError} /> : null}
            </div>
          ) : null}
        </main>
      </div>
    </div>
  );
}
