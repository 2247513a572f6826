// The title being timed: its poster, how far it is, a bar to jump in it (a slider, by pointer or
// keys), and the player's buttons. What each action does is the program's; its reply is the
// stored settings.

import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

import { backend } from "../backend";
import { focusIfLost, focusWhenShown } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { seekByKey } from "../keys";
import { formatLength, nowSeconds } from "../time";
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

  // A jump shows at once and stays until the program's reply to the latest one comes: keys held
  // down send jumps faster than the replies come back, and an older reply must not pull the bar
  // back.
  const [jumpTo, setJumpTo] = useState<number | null>(null);
  const jumps = useRef(0);
  const jump = (seconds: number) => {
    const number = ++jumps.current;
    setJumpTo(seconds);
    backend.movieControl("seek", seconds).then(
      (stored) => {
        if (number !== jumps.current) return;
        setSettings(stored);
        setJumpTo(null);
      },
      (failure) => {
        if (number !== jumps.current) return;
        setJumpTo(null);
        showError(String(failure));
      },
    );
  };

  const paused = movie.pausedAt !== 0;
  const position = jumpTo ?? moviePosition(movie, now);
  const filled = movie.length > 0 ? (position / movie.length) * 100 : 0;
  const more = movie.next.length;
  let timing = `${formatLength(position)} / ${formatLength(movie.length)}`;
  if (more > 0 && movie.autoplay) {
    timing += ` · ${more === 1 ? pageText("then 1 more episode") : pageText("then {n} more episodes", { n: more })}`;
  }

  const seek = (event: JSX.TargetedMouseEvent<HTMLElement>) => {
    const bar = event.currentTarget.getBoundingClientRect();
    if (bar.width <= 0) return;
    const share = Math.min(1, Math.max(0, (event.clientX - bar.left) / bar.width));
    jump(Math.round(share * movie.length));
  };
  const seekKey = (event: JSX.TargetedKeyboardEvent<HTMLElement>) => {
    const to = seekByKey(event.key, position, movie.length);
    if (to === null) return;
    event.preventDefault();
    if (to !== Math.round(position)) jump(to);
  };

  // Each button that takes another's place takes the focus with it.
  const control = (action: "pause" | "resume" | "next") => {
    run(backend.movieControl(action));
    const card = () => document.querySelector<HTMLElement>(".now-watching");
    if (action === "next") focusIfLost(() => card()?.querySelector<HTMLElement>("[data-focus=play]") ?? null, 10_000);
    else {
      const then = action === "pause" ? "resume" : "pause";
      focusWhenShown(() => card()?.querySelector<HTMLElement>(`[data-play="${then}"]`) ?? null);
    }
  };
  const stop = () => {
    run(backend.movieSet(null));
    focusWhenShown(() => (document.querySelector(".now-watching") ? null : document.querySelector<HTMLElement>(".movie-search input")));
  };

  return (
    <Card class="now-watching">
      <div class="now-body">
        {movie.poster ? <Poster src={movie.poster} class="now-poster" /> : null}
        <div class="now-text">
          <div class="now-state">{paused ? pageText("Paused") : pageText("Watching now")}</div>
          <h2 class="now-title">{movie.title}</h2>
          {movie.line ? <p class="muted now-line">{movie.line}</p> : null}
          <div
            class="seek-bar"
            role="slider"
            tabIndex={0}
            title={pageText("Click to jump")}
            aria-label={pageText("Position")}
            aria-valuemin={0}
            aria-valuemax={movie.length}
            aria-valuenow={Math.round(position)}
            aria-valuetext={pageText("{position} of {length}", { position: formatLength(position), length: formatLength(movie.length) })}
            onClick={seek}
            onKeyDown={seekKey}
          >
            <div class="seek-fill" style={{ width: `${filled}%` }} />
          </div>
          <p class="muted now-timing">{timing}</p>
          <div class="now-buttons">
            {paused ? (
              <button type="button" class="button" data-focus="play" data-play="resume" onClick={() => control("resume")}>
                <Icon name="play" size={16} />
                {pageText("Resume")}
              </button>
            ) : (
              <button type="button" class="button" data-focus="play" data-play="pause" onClick={() => control("pause")}>
                <Icon name="pause" size={16} />
                {pageText("Pause")}
              </button>
            )}
            {more > 0 ? (
              <button type="button" class="button" onClick={() => control("next")}>
                <Icon name="next" size={16} />
                {pageText("Next episode")}
              </button>
            ) : null}
            <button type="button" class="button" onClick={stop}>
              <Icon name="stop" size={16} />
              {pageText("Stop")}
            </button>
          </div>
        </div>
      </div>
    </Card>
  );
}
