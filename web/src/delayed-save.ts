// A working copy that is sent 400 ms after the last change, and at once when flushed or when
// the component that holds it goes away. The editors of statuses, rules and the League options
// keep their changes this way, so typing does not save at every key.

import { useEffect, useRef, useState } from "preact/hooks";

export const saveDelay = 400;

export interface DelayedSave<T> {
  // The working copy as drawn.
  work: T;
  // The working copy with every change so far, also those made since it was last drawn.
  latest(): T;
  // Whether a change waits to be sent.
  pending(): boolean;
  // Takes `next` as the working copy and sends it 400 ms after the last change.
  update(next: T): void;
  // Takes `next` as the working copy with nothing waiting to be sent: it is stored already, or
  // the caller saves it itself.
  settle(next: T): void;
  // Sends a change that waits, now.
  flush(): void;
}

// `send` is the one of the latest drawing.
export function useDelayedSave<T>(initial: T, send: (value: T) => void): DelayedSave<T> {
  const [work, setWork] = useState<T>(initial);
  const state = useRef({ latest: work, timer: undefined as number | undefined, send });
  state.current.send = send;

  const flush = () => {
    const current = state.current;
    if (current.timer === undefined) return;
    window.clearTimeout(current.timer);
    current.timer = undefined;
    current.send(current.latest);
  };

  const settle = (next: T) => {
    const current = state.current;
    window.clearTimeout(current.timer);
    current.timer = undefined;
    current.latest = next;
    setWork(next);
  };

  const update = (next: T) => {
    settle(next);
    state.current.timer = window.setTimeout(flush, saveDelay);
  };

  // A change still waiting when the component goes away is sent now.
  useEffect(() => flush, []);

  return {
    work,
    latest: () => state.current.latest,
    pending: () => state.current.timer !== undefined,
    update,
    settle,
    flush,
  };
}
