// A title's details over the dimmed page: what it is, its length, how far in the user already
// is, and for a show its seasons and episodes. Starting one puts it in the recent list, then
// has the program time it; the dialog stays open when that fails. While it is open it is the
// whole page for the keyboard and a screen reader: everything behind it is inert, and Tab goes
// round inside it.

import { createPortal } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";

import { backend } from "../backend";
import {
  type CatalogEntry,
  type CatalogVideo,
  episodesOf,
  firstSeason,
  lengthText,
  movieToStart,
  readEntry,
  seasonsOf,
  withRecent,
} from "../catalog";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { isTab, keyOf } from "../keys";
import { useNewestSettings } from "../newest-settings";
import type { PageProps } from "../types";
import { Field, Row } from "../widgets/card";
import { IconButton } from "../widgets/icon-button";
import { Poster } from "../widgets/poster";
import { Toggle } from "../widgets/toggle";
import { useUniqueId } from "../widgets/unique-id";

type Loaded = { state: "loading" } | { state: "failed"; error: string } | { state: "none" } | { state: "found"; details: CatalogEntry };

const shortDate = new Intl.DateTimeFormat(undefined, { dateStyle: "short" });

const tabbable = "button:not([disabled]), a[href], input:not([disabled]), select, textarea, [tabindex]:not([tabindex='-1'])";

// Tab from the last control goes to the first, Shift+Tab from the first (or from the dialog
// itself) to the last.
function keepTabInside(event: KeyboardEvent, dialog: HTMLElement): void {
  const controls = Array.from(dialog.querySelectorAll<HTMLElement>(tabbable)).filter((element) => element.getClientRects().length > 0);
  if (!controls.length) {
    event.preventDefault();
    return;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  const at = document.activeElement;
  if (event.shiftKey && (at === first || at === dialog || !dialog.contains(at))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (at === last || !dialog.contains(at))) {
    event.preventDefault();
    first.focus();
  }
}

// The release date in the system's short form; nothing for a text that is no date.
function releaseDate(released: string): string {
  if (!released) return "";
  const date = new Date(released);
  return Number.isNaN(date.getTime()) ? "" : shortDate.format(date);
}

export function TitleDetails({
  entry,
  settings,
  save,
  setSettings,
  showError,
  onClose,
}: {
  entry: CatalogEntry;
  settings: PageProps["settings"];
  save: PageProps["save"];
  setSettings: PageProps["setSettings"];
  showError: PageProps["showError"];
  // `started` once a title was started, else closed by the person
  onClose: (started: boolean) => void;
}) {
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [length, setLength] = useState("");
  const [offset, setOffset] = useState("");
  const [season, setSeason] = useState<number | null>(null);
  const [autoplay, setAutoplay] = useState(true);
  const [starting, setStarting] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  const headingId = useUniqueId();
  const newest = useNewestSettings(settings, save);
  const closed = useRef(false);

  useEffect(() => {
    const backdrop = dialog.current?.parentElement;
    const behind = Array.from(document.body.children).filter(
      (element): element is HTMLElement => element instanceof HTMLElement && element !== backdrop && !element.inert,
    );
    for (const element of behind) element.inert = true;
    dialog.current?.focus();
    const keys = (event: KeyboardEvent) => {
      if (keyOf(event) === "Escape") onClose(false);
      else if (isTab(event) && dialog.current) keepTabInside(event, dialog.current);
    };
    document.addEventListener("keydown", keys);
    return () => {
      closed.current = true;
      document.removeEventListener("keydown", keys);
      for (const element of behind) element.inert = false;
    };
  }, []);

  useEffect(() => {
    backend.movieDetails(entry.type, entry.id).then(
      (reply) => {
        const read = readEntry(reply);
        if (!read) {
          setLoaded({ state: "none" });
          return;
        }
        const details = { ...read, type: read.type || entry.type };
        setLoaded({ state: "found", details });
        setLength(lengthText(details));
        setSeason(firstSeason(details));
      },
      (failure) => setLoaded({ state: "failed", error: String(failure) }),
    );
  }, [entry.type, entry.id]);

  const details = loaded.state === "found" ? loaded.details : null;
  // Without details (none, or asking failed) the dialog still says which title it is about.
  const nameOnly = (loaded.state === "failed" || loaded.state === "none") && !!entry.name;
  const episodes = details ? episodesOf(details) : [];
  const series = (details?.type ?? entry.type) === "series";

  const start = async (episode?: CatalogVideo) => {
    if (!details || starting) return;
    setStarting(true);
    const movie = movieToStart(entry, details, { length, offset, episode, episodes, autoplay });
    const current = newest.settings();
    await newest.save({ ...current, recent: withRecent(current.recent ?? [], entry, movie) });
    try {
      const stored = await backend.movieSet(movie);
      setSettings(stored);
      onClose(true);
    } catch (failure) {
      showError(String(failure));
      if (!closed.current) setStarting(false);
    }
  };

  const facts = details
    ? [
        series ? pageText("TV show") : pageText("Film"),
        details.releaseInfo,
        details.runtime,
        details.imdbRating ? `★ ${details.imdbRating}` : "",
        details.genres.slice(0, 3).join(", "),
      ].filter(Boolean)
    : [];

  let body;
  if (loaded.state === "loading") {
    body = (
      <div class="details-wait">
        <div class="spinner" aria-hidden="true" />
      </div>
    );
  } else if (loaded.state === "failed" || loaded.state === "none" || !details) {
    body = null;
  } else {
    const shown = episodes.filter((video) => video.season === season);
    body = (
      <div class="details-body">
        <Poster src={details.poster || entry.poster} class="details-poster" />
        <div class="details-text">
          <h2 id={headingId} class="details-name">
            {details.name || entry.name}
          </h2>
          {facts.length ? <p class="muted details-facts">{facts.join(" · ")}</p> : null}
          {details.description ? <p class="details-description">{details.description}</p> : null}
          <div class="grid2">
            <Field label={series ? pageText("Episode length") : pageText("Length")} hint={pageText("Change it if it's off.")}>
              <input type="text" value={length} onInput={(event) => setLength(event.currentTarget.value)} />
            </Field>
            <Field label={pageText("I'm already this far in (optional)")} hint={pageText("e.g. {time}", { time: "12:30" })}>
              <input type="text" placeholder="0:00" value={offset} onInput={(event) => setOffset(event.currentTarget.value)} />
            </Field>
          </div>
          {series && episodes.length ? (
            <>
              <Row
                title={pageText("Play the next episodes by themselves")}
                hint={pageText("When one ends, the next one shows (stops at the end of what's out).")}
              >
                <Toggle on={autoplay} label={pageText("Play the next episodes by themselves")} onChange={setAutoplay} />
              </Row>
              <div class="season-chips" role="group" aria-label={pageText("Seasons")}>
                {seasonsOf(episodes).map((number) => (
                  <button
                    type="button"
                    key={number}
                    class={number === season ? "season-chip on" : "season-chip"}
                    aria-pressed={number === season ? "true" : "false"}
                    onClick={() => setSeason(number)}
                  >
                    {pageText("Season {n}", { n: number })}
                  </button>
                ))}
              </div>
              <div class="episode-list">
                {shown.map((video) => {
                  const name = video.name || pageText("Episode {n}", { n: video.episode });
                  const date = releaseDate(video.released);
                  return (
                    <button
                      type="button"
                      class="episode"
                      key={`${video.season}:${video.episode}:${name}`}
                      disabled={starting}
                      onClick={() => void start(video)}
                    >
                      <div class="episode-number">{video.episode}</div>
                      <div class="episode-text">
                        <div class="episode-name">{name}</div>
                        {date ? <div class="episode-date muted">{date}</div> : null}
                      </div>
                      <Icon name="play" size={16} />
                    </button>
                  );
                })}
              </div>
            </>
          ) : (
            <button type="button" class="button primary wide start-button" disabled={starting} onClick={() => void start()}>
              <Icon name="play" size={16} />
              {pageText("Start watching")}
            </button>
          )}
        </div>
      </div>
    );
  }

  return createPortal(
    <div class="dialog-backdrop" onClick={(event) => event.target === event.currentTarget && onClose(false)}>
      <div
        class="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={details || nameOnly ? headingId : undefined}
        aria-label={details || nameOnly ? undefined : entry.name || pageText("Movies & shows")}
        tabIndex={-1}
        ref={dialog}
      >
        <IconButton icon="close" size={18} class="icon-button dialog-close" label={pageText("Close")} onClick={() => onClose(false)} />
        {nameOnly ? (
          <h2 id={headingId} class="details-name">
            {entry.name}
          </h2>
        ) : null}
        <div role="status">
          {loaded.state === "failed" ? <p class="error-text">{loaded.error}</p> : null}
          {loaded.state === "none" ? <p class="muted">{pageText("Nothing found.")}</p> : null}
        </div>
        {body}
      </div>
    </div>,
    document.body,
  );
}
