// The title being timed: its poster, how far it is, a bar to jump in it (a slider, by pointer or
// keys), and the player's buttons. What each action does is the program's; its reply is the
// stored settings. The bar shows the time as it runs, but with the focus on it, it tells a
// screen reader its place only when that moves by the person's doing (a key, a click) or a new
// episode starts: a value that changed every second would be read out every second. A new
// episode or title is told politely wherever the focus is, and so is the end of one that no
// episode follows by itself.

import type { JSX } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

import { backend } from "../backend";
import { focusIfLost, focusWhenShown } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { keyOf, seekByKey, seekPage, seekStep } from "../keys";
import { formatLength, nowSeconds } from "../time";
import type { MovieNow, PageProps, Settings } from "../types";
import { Card } from "../widgets/card";
import { useNote } from "../widgets/note-line";
import { Poster } from "../widgets/poster";
import { useUniqueId } from "../widgets/unique-id";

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

  // The place the bar tells while it has the focus; null without the focus, when it tells the
  // running place.
  const [told, setTold] = useState<number | null>(null);
  const bar = useRef<HTMLDivElement>(null);
  const keysId = useUniqueId();
  const hasFocus = () => !!bar.current && document.activeElement === bar.current;

  // What is playing changed under the card (the next episode, by itself or by "Next episode"):
  // told once, and the bar's place is that of the new one.
  const [changed, tellChange] = useNote();
  const playing = useRef({ title: movie.title, line: movie.line });
  useLayoutEffect(() => {
    const before = playing.current;
    if (before.title === movie.title && before.line === movie.line) return;
    playing.current = { title: movie.title, line: movie.line };
    const what = before.title === movie.title ? movie.line : [movie.title, movie.line].filter(Boolean).join(" · ");
    tellChange(pageText("Now watching {what}", { what: what || movie.title }));
    if (hasFocus()) setTold(Math.round(moviePosition(movie, nowSeconds())));
  }, [movie.title, movie.line]);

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
    if (hasFocus()) setTold(seconds);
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

  // The title ran to its end, and no episode follows by itself (one that does is told as it
  // starts): told once as it happens; the card stays until the program clears the title.
  const ended = movie.length > 0 && position >= movie.length && !(movie.autoplay && movie.next.length > 0);
  const endedBefore = useRef(ended);
  useLayoutEffect(() => {
    if (ended && !endedBefore.current) {
      tellChange(pageText("Finished: {what}", { what: [movie.title, movie.line].filter(Boolean).join(" · ") }));
    }
    endedBefore.current = ended;
  }, [ended]);
  const toldPosition = told ?? Math.round(position);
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
    const to = seekByKey(keyOf(event), position, movie.length);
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
            ref={bar}
            class="seek-bar"
            role="slider"
            tabIndex={0}
            title={pageText("Click to jump")}
            aria-label={pageText("Position")}
            aria-describedby={keysId}
            aria-valuemin={0}
            aria-valuemax={movie.length}
            aria-valuenow={toldPosition}
            aria-valuetext={pageText("{position} of {length}", { position: formatLength(toldPosition), length: formatLength(movie.length) })}
            onFocus={() => setTold(Math.round(position))}
            onBlur={() => setTold(null)}
            onClick={seek}
            onKeyDown={seekKey}
          >
            <div class="seek-fill" style={{ width: `${filled}%` }} />
          </div>
          <div class="visually-hidden" id={keysId}>
            {pageText("Arrow keys move {seconds} seconds, Page Up and Page Down {minutes} minutes; Home goes to the start, End to just before the end.", {
              seconds: seekStep,
              minutes: seekPage / 60,
            })}
          </div>
          <div class="visually-hidden" role="status">
            {changed.text ? <p key={changed.count}>{changed.text}</p> : null}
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
