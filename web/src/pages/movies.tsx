// Movies & shows: what is being timed with its controls, a search of the movie catalogue with
// the titles started lately, a title's details to start it from, and Trakt.

import { useEffect, useRef, useState } from "preact/hooks";

import { backend } from "../backend";
import { type CatalogEntry, readEntries, recentEntry } from "../catalog";
import { focusWhenShown } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import type { PageProps } from "../types";
import { Card, EmptyState } from "../widgets/card";
import { Poster } from "../widgets/poster";
import { TurnRuleOn } from "../widgets/turn-rule-on";
import { NowWatching } from "./now-watching";
import { TitleDetails } from "./title-details";
import { TraktCard } from "./trakt-card";
import { useUniqueId } from "../widgets/unique-id";

export const searchDelay = 350;

// "TV show" for a series; "Film", with the release when there is one, for a film.
export function posterLine(entry: CatalogEntry): string {
  if (entry.type === "series") return pageText("TV show");
  return [pageText("Film"), entry.releaseInfo].filter(Boolean).join(" · ");
}

function PosterButton({ entry, onOpen }: { entry: CatalogEntry; onOpen: () => void }) {
  return (
    <button type="button" class="poster-button" onClick={onOpen}>
      <Poster src={entry.poster} />
      <div class="poster-name">{entry.name}</div>
      <div class="poster-line muted">{posterLine(entry)}</div>
    </button>
  );
}

export function MoviesPage({ settings, save, setSettings, showError }: PageProps) {
  const [query, setQuery] = useState("");
  // none while the box is empty
  const [results, setResults] = useState<CatalogEntry[] | null>(null);
  const [searching, setSearching] = useState(false);
  const [error, setError] = useState("");
  const [chosen, setChosen] = useState<CatalogEntry | null>(null);
  // the control that opened the details, which has the focus again when they close
  const opener = useRef<HTMLElement | null>(null);
  const search = useRef<HTMLInputElement>(null);
  const searchId = useUniqueId();
  // Every change of the text has its own number: only the answer for the latest text counts,
  // whatever order the answers come in.
  const typed = useRef(0);
  const timer = useRef<number | undefined>(undefined);

  useEffect(() => {
    search.current?.focus();
    return () => window.clearTimeout(timer.current);
  }, []);

  const changeQuery = (text: string) => {
    setQuery(text);
    const number = ++typed.current;
    window.clearTimeout(timer.current);
    const wanted = text.trim();
    if (!wanted) {
      setResults(null);
      setSearching(false);
      return;
    }
    setSearching(true);
    timer.current = window.setTimeout(() => {
      backend.movieSearch(wanted).then(
        (reply) => {
          if (number !== typed.current) return;
          setResults(readEntries(reply));
          setError("");
          setSearching(false);
        },
        (failure) => {
          if (number !== typed.current) return;
          setError(String(failure));
          setSearching(false);
        },
      );
    }, searchDelay);
  };

  const openDetails = (entry: CatalogEntry) => {
    opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setChosen(entry);
  };
  // Closed, the focus goes back where it was; once a title is started, to its player's buttons.
  const closeDetails = (started: boolean) => {
    setChosen(null);
    const from = opener.current;
    focusWhenShown(() => {
      if (document.querySelector(".dialog")) return null;
      if (started) return document.querySelector<HTMLElement>(".now-watching [data-focus=play]");
      return from?.isConnected ? from : search.current;
    });
  };

  const movie = settings.movie ?? null;
  const recent = settings.recent ?? [];
  const movieRule = settings.rules.find((rule) => rule.kind === "movie");
  const ruleSilent = !!movieRule && !!movie && (!movieRule.on || settings.mode !== "follow");

  // Told to a screen reader as it changes: a failed search, or one that found nothing.
  const nothingFound = results !== null && results.length === 0 && !searching;
  let found;
  if (results === null && recent.length) {
    found = (
      <>
        <h3 class="list-heading">{pageText("Lately")}</h3>
        <div class="posters">
          {recent.map((title) => {
            const entry = recentEntry(title);
            return <PosterButton key={title.id} entry={entry} onOpen={() => openDetails(entry)} />;
          })}
        </div>
      </>
    );
  } else if (results !== null) {
    found =
      results.length === 0 ? null : (
        <div class="posters">
          {results.map((entry, index) => (
            <PosterButton key={`${index}:${entry.id}`} entry={entry} onOpen={() => openDetails(entry)} />
          ))}
        </div>
      );
  } else {
    found = (
      <EmptyState
        icon="movies"
        text={pageText(
          "Find a film or show, pick the episode, and Discord shows “Watching” with its poster and a progress bar. Shows can play episode after episode by themselves.",
        )}
      />
    );
  }

  return (
    <div class="movies">
      <h1>{pageText("Movies & shows")}</h1>
      {movie ? <NowWatching movie={movie} setSettings={setSettings} showError={showError} /> : null}
      {ruleSilent && movieRule ? (
        <div class="notice">
          <p>
            <TurnRuleOn
              text={pageText("This only shows while following with “{name}” on.", { name: movieRule.name })}
              rule={movieRule}
              follow
              settings={settings}
              save={save}
            />
          </p>
        </div>
      ) : null}
      <Card title={pageText("Watch something")}>
        <label class="field-label" for={searchId}>
          {pageText("Search films and shows")}
        </label>
        <div class="movie-search">
          <Icon name="search" size={18} />
          <input
            ref={search}
            id={searchId}
            type="search"
            placeholder={pageText("Search films and shows…")}
            value={query}
            onInput={(event) => changeQuery(event.currentTarget.value)}
          />
          {searching ? <div class="spinner" aria-hidden="true" /> : null}
        </div>
        <div class="search-status" role="status">
          {error ? <p class="error-text">{error}</p> : null}
          {nothingFound ? <p class="muted nothing-found">{pageText("Nothing found.")}</p> : null}
        </div>
        {found}
      </Card>
      <TraktCard settings={settings} save={save} showError={showError} />
      {chosen ? (
        <TitleDetails
          key={`${chosen.type}:${chosen.id}`}
          entry={chosen}
          settings={settings}
          save={save}
          setSettings={setSettings}
          showError={showError}
          onClose={closeDetails}
        />
      ) : null}
    </div>
  );
}
