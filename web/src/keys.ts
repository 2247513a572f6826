// Which key an event is for, and where a key moves a value: the choice of a radio group, the
// place on the seek bar.

// What of a key event tells the key: its `key`, and `code`, the key's place on the keyboard.
export interface KeyLike {
  key: string;
  code?: string;
}

// The keys the page acts on by name. Any other `key` (a typed character aside) names no key the
// page knows: the key's place then tells it.
const namedKeys = new Set([
  "Tab",
  "Escape",
  "Enter",
  "ArrowUp",
  "ArrowDown",
  "ArrowLeft",
  "ArrowRight",
  "Home",
  "End",
  "PageUp",
  "PageDown",
  "ContextMenu",
  "F10",
  "Backspace",
  "Delete",
]);

// The key of a place on the keyboard that is the same on every layout.
const keyOfCode: Record<string, string> = {
  Tab: "Tab",
  Escape: "Escape",
  Enter: "Enter",
  NumpadEnter: "Enter",
  Space: " ",
  ArrowUp: "ArrowUp",
  ArrowDown: "ArrowDown",
  ArrowLeft: "ArrowLeft",
  ArrowRight: "ArrowRight",
  Home: "Home",
  End: "End",
  PageUp: "PageUp",
  PageDown: "PageDown",
  ContextMenu: "ContextMenu",
  F10: "F10",
  Backspace: "Backspace",
  Delete: "Delete",
};

// The key of `event` by the names of `KeyboardEvent.key`. A web view can leave `key` without a
// name it knows: WebKitGTK on X11 gives Shift+Tab (the server's ISO_Left_Tab) as "Unidentified"
// with the code "Tab", so `key` alone would miss it. A typed character is `key` as the layout
// gives it; a key of the same place on every layout is read by its code where `key` says nothing
// known. Every handler reads keys through this.
export function keyOf(event: KeyLike): string {
  const { key, code } = event;
  if (namedKeys.has(key) || [...key].length === 1) return key;
  return (code !== undefined && keyOfCode[code]) || key;
}

// Whether `event` is Tab, with Shift or without.
export function isTab(event: KeyLike): boolean {
  return keyOf(event) === "Tab";
}

// The option an arrow key, Home or End leads to from `index` among `count`, or -1 for any other
// key. The arrows go round.
export function radioStep(key: string, index: number, count: number): number {
  switch (key) {
    case "ArrowRight":
    case "ArrowDown":
      return (index + 1) % count;
    case "ArrowLeft":
    case "ArrowUp":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return -1;
  }
}

// How far the seek bar's keys move: the arrows by 10 seconds, Page Up and Page Down by 5 minutes.
export const seekStep = 10;
export const seekPage = 300;
// How far before the end the keys stop: the end itself ends the title (an episode gives way to
// the next), which no single key press should do.
export const seekEndMargin = 5;

// Where a key moves the seek bar from `position` in a title of `length` seconds, in whole
// seconds within the title; null for a key that does not move it. Forward keys go no further
// than `seekEndMargin` before the end, and from there no further at all.
export function seekByKey(key: string, position: number, length: number): number | null {
  const last = Math.max(0, length - seekEndMargin);
  const forward = (to: number) => Math.max(Math.min(to, last), Math.min(position, length));
  let to: number;
  switch (key) {
    case "ArrowRight":
    case "ArrowUp":
      to = forward(position + seekStep);
      break;
    case "ArrowLeft":
    case "ArrowDown":
      to = position - seekStep;
      break;
    case "PageUp":
      to = forward(position + seekPage);
      break;
    case "PageDown":
      to = position - seekPage;
      break;
    case "Home":
      to = 0;
      break;
    case "End":
      to = forward(length);
      break;
    default:
      return null;
  }
  return Math.round(Math.min(length, Math.max(0, to)));
}
