// The title being timed: its poster, how far it is, a bar to jump in it, and the player's
// buttons. What each action does is the program's; its reply is the stored settings.

import { useEffect, useState } from "preact/hooks";

import { backend } from "../backend";
import { formatLength, nowSeconds } from "../helpers";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import type { MovieNow, PageProps, Settings } from "../types";
import { Card } from "../widgets/card";
import { Poster } from "../widgets/poster";

export function moviePosition(movie: MovieNow, now: number): number {
  const reference = movie.pausedAt !== 0 ? movie.pausedAt : now;
  return Math.min(movie.length, Math.max(0, reference - movie.started));
}

export function NowWatching({
  movie,
  setSettings,
  showError,
}: {
  movie: MovieNow;
  setSettings: PageProps["setSettings"];
  showError: PageProps["showError"];
}) {
  const [now, setNow] = useState(nowSeconds);
  useEffect(() => {
    const timer = window.setInterval(() => setNow(nowSeconds()), 1000);
    return () => window.clearInterval(timer);
  }, []);

  const run = (command: Promise<Settings>) => {
    command.then(setSettings, (failure) => showError(String(failure)));
  };

  const paused = movie.pausedAt !== 0;
  const position = moviePosition(movie, now);
  const filled = movie.length > 0 ? (position / movie.length) * 100 : 0;
  const more = movie.next.length;
  let timing = `${formatLength(position)} / ${formatLength(movie.length)}`;
  if (more > 0 && movie.autoplay) {
    timing += ` · ${more === 1 ? pageText("then 1 more episode") : pageText("then {n} more episodes", { n: more })}`;
  }

  // A jump needs a place on the bar: a click from the keyboard has none.
  const seek = (event: MouseEvent) => {
    if (event.detail === 0) return;
    const bar = (event.currentTarget as HTMLElement).getBoundingClientRect();
    if (bar.width <= 0) return;
    const share = Math.min(1, Math.max(0, (event.clientX - bar.left) / bar.width));
    run(backend.movieControl("seek", Math.round(share * movie.length)));
  };

  return (
    <Card class="now-watching">
      <div class="now-body">
        {movie.poster ? <Poster src={movie.poster} class="now-poster" /> : null}
        <div class="now-text">
          <div class="now-state">{paused ? pageText("Paused") : pageText("Watching now")}</div>
          <h2 class="now-title">{movie.title}</h2>
          {movie.line ? <p class="muted now-line">{movie.line}</p> : null}
          <button type="button" class="seek-bar" title={pageText("Click to jump")} aria-label={pageText("Click to jump")} onClick={seek}>
            <div class="seek-fill" style={{ width: `${filled}%` }} />
          </button>
          <p class="muted now-timing">{timing}</p>
          <div class="now-buttons">
            {paused ? (
              <button type="button" class="button" onClick={() => run(backend.movieControl("resume"))}>
                <Icon name="play" size={16} />
                {pageText("Resume")}
              </button>
            ) : (
              <button type="button" class="button" onClick={() => run(backend.movieControl("pause"))}>
                <Icon name="pause" size={16} />
                {pageText("Pause")}
              </button>
            )}
            {more > 0 ? (
              <button type="button" class="button" onClick={() => run(backend.movieControl("next"))}>
                <Icon name="next" size={16} />
                {pageText("Next episode")}
              </button>
            ) : null}
            <button type="button" class="button" onClick={() => run(backend.movieSet(null))}>
              <Icon name="stop" size={16} />
              {pageText("Stop")}
            </button>
          </div>
        </div>
      </div>
    </Card>
  );
}
