import { useEffect, useState } from "preact/hooks";

import { backend, listen, shell, type Settings, type StatusSnapshot } from "./bridge";

const pages = [
  { id: "home", label: "Home" },
  { id: "statuses", label: "My statuses" },
  { id: "follow", label: "Follow list" },
  { id: "movies", label: "Movies & shows" },
  { id: "league", label: "League" },
  { id: "settings", label: "Settings" },
];

type PillState = "live" | "idle" | "off" | "error" | "setup";

const pillText: Record<PillState, string> = {
  live: "Showing on Discord",
  idle: "Connected, nothing showing",
  off: "Discord isn't open",
  error: "Can't reach Discord",
  setup: "Set up your Discord app",
};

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

function applyTheme(theme: string) {
  const root = document.documentElement;
  if (root.dataset.theme === theme) return;
  root.dataset.theme = theme;
  try {
    localStorage.setItem("theme", theme);
  } catch {
    // The colours still change; only the next first paint uses the old ones.
  }
}

function TitleBar() {
  return (
    <header class="titlebar" data-drag-region>
      <img class="titlebar-icon" src="/icon.png" alt="" width={18} height={18} />
      <span class="titlebar-name">Vantorel</span>
      <div class="titlebar-buttons">
        <button aria-label="Minimise" title="Minimise" onClick={() => void shell.minimize()}>
          &#x2013;
        </button>
        <button aria-label="Maximise" title="Maximise" onClick={() => void shell.toggleMaximize()}>
          &#x25a1;
        </button>
        <button class="close" aria-label="Close" title="Close" onClick={() => void backend.closeWindow()}>
          &#x2715;
        </button>
      </div>
    </header>
  );
}

export function App() {
  const [settings, setSettings] = useState<Settings | null>(null);
  const [shown, setShown] = useState<StatusSnapshot | null>(null);
  const [page, setPage] = useState(storedPage);
  const [error, setError] = useState("");

  useEffect(() => {
    backend.settings().then(setSettings, () => {});
    backend.shown().then(setShown, () => {});
    const stops = [listen<Settings>("settings", setSettings), listen<StatusSnapshot>("shown", setShown)];
    return () => stops.forEach((stop) => stop());
  }, []);

  useEffect(() => applyTheme(settings?.theme || "midnight"), [settings?.theme]);

  const go = (id: string) => {
    setPage(id);
    try {
      localStorage.setItem("page", id);
    } catch {
      // The page still changes; only the next start opens the old one.
    }
  };

  const state = pillState(settings, shown);
  const current = pages.find((entry) => entry.id === page);

  return (
    <div class="shell">
      <TitleBar />
      <div class="body">
        <nav class="sidebar">
          {pages.map((entry) => (
            <button
              key={entry.id}
              class={entry.id === page ? "nav on" : "nav"}
              title={entry.label}
              onClick={() => go(entry.id)}
            >
              {entry.label}
            </button>
          ))}
          <div class="sidebar-foot">
            <button
              class={`pill ${state ?? "none"}`}
              title={shown?.error || (state ? pillText[state] : "")}
              onClick={() => go(state === "setup" ? "settings" : "home")}
            >
              <span class="dot" />
              <span class="pill-text">{state ? pillText[state] : ""}</span>
            </button>
            {state === "live" && shown?.source ? <div class="source">{shown.source}</div> : null}
          </div>
        </nav>
        <main class="main">
          {error ? (
            <div class="banner" onClick={() => setError("")}>
              {error}
            </div>
          ) : null}
          {settings && current ? (
            <section class="page" key={page}>
              <h1>{current.label}</h1>
              {page === "home" && shown?.showing ? <p class="showing">{shown.showing}</p> : null}
            </section>
          ) : null}
        </main>
      </div>
    </div>
  );
}
