// The line under a few buttons that tells how the last of them went. Its region is always in
// the page, so that a screen reader hears each new note (a region drawn together with its text
// is not heard everywhere), and a note said again is told again (Restore pressed twice).

import { useCallback, useState } from "preact/hooks";

export interface Note {
  text: string;
  // one more for every note told, also for the same text
  count: number;
}

export function useNote(): [Note, (text: string) => void] {
  const [note, setNote] = useState<Note>({ text: "", count: 0 });
  const tell = useCallback((text: string) => setNote((last) => ({ text, count: last.count + 1 })), []);
  return [note, tell];
}

export function NoteLine({ note }: { note: Note }) {
  return (
    <div class="note-line" role="status">
      {note.text ? (
        <p class="note" key={note.count}>
          {note.text}
        </p>
      ) : null}
    </div>
  );
}
