// Where a key moves a value: the choice of a radio group, the place on the seek bar.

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

// Where a key moves the seek bar from `position` in a title of `length` seconds, in whole
// seconds within the title; null for a key that does not move it.
export function seekByKey(key: string, position: number, length: number): number | null {
  let to: number;
  switch (key) {
    case "ArrowRight":
    case "ArrowUp":
      to = position + seekStep;
      break;
    case "ArrowLeft":
    case "ArrowDown":
      to = position - seekStep;
      break;
    case "PageUp":
      to = position + seekPage;
      break;
    case "PageDown":
      to = position - seekPage;
      break;
    case "Home":
      to = 0;
      break;
    case "End":
      to = length;
      break;
    default:
      return null;
  }
  return Math.round(Math.min(length, Math.max(0, to)));
}
