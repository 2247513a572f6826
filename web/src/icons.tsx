// Line icons drawn in the current text colour. Decorative: the control that holds one carries
// the accessible name.

import type { JSX } from "preact";

const paths: Record<string, string> = {
  home: "M3 11l9-7 9 7M5 10v10h5v-6h4v6h5V10",
  statuses: "M4 5h16v11H9l-5 4zM8 9h8M8 12h5",
  follow: "M4 6l2 2 3-3M4 13l2 2 3-3M12 7h8M12 14h8M4 19h16",
  movies: "M4 9h16v11H4zM4 9l2-5 14 0-1 5M9 4l-1 5M14 4l-1 5",
  league: "M5 4l10 10M4 5l2-1M13 16l4 4 3-1-1-3-4-4M19 4L9 14M20 5l-2-1M11 16l-4 4-3-1 1-3 4-4",
  settings:
    "M12 9a3 3 0 100 6 3 3 0 000-6zM19 12l2-1-1-3-2 .4-1.5-1.5.4-2-3-1-1 2h-2l-1-2-3 1 .4 2L6.9 6.9 5 6.5 4 9.5l2 1v3l-2 1 1 3 2-.4 1.5 1.5-.4 2 3 1 1-2h2l1 2 3-1-.4-2 1.5-1.5 2 .4 1-3-2-1z",
  radar: "M12 12l6-6M12 3a9 9 0 109 9M12 7a5 5 0 105 5M12 11a1 1 0 101 1",
  bubble: "M4 5h16v11H9l-5 4z",
  power: "M12 3v9M7 6a7 7 0 1010 0",
  retry: "M4 12a8 8 0 0114-5l2 2M20 4v5h-5M20 12a8 8 0 01-14 5l-2-2M4 20v-5h5",
  minimise: "M6 12h12",
  maximise: "M6 6h12v12H6z",
  close: "M6 6l12 12M18 6L6 18",
  chevron: "M7 10l5 5 5-5",
  check: "M5 12l5 5 9-10",
  plus: "M12 5v14M5 12h14",
  copy: "M9 9h11v11H9zM5 15H4V4h11v1",
  trash: "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13",
  edit: "M4 20h4L19 9l-4-4L4 16zM13 7l4 4",
  play: "M7 5l12 7-12 7z",
  stop: "M6 6h12v12H6z",
  status: "M12 3a9 9 0 100 18 9 9 0 000-18zM8 14s1.5 2 4 2 4-2 4-2M9 9h.01M15 9h.01",
  image: "M4 5h16v14H4zM4 16l5-5 4 4 3-3 4 4M15 9h.01",
  link: "M10 14a4 4 0 006 0l3-3a4 4 0 00-6-6l-1 1M14 10a4 4 0 00-6 0l-3 3a4 4 0 006 6l1-1",
  search: "M11 4a7 7 0 100 14 7 7 0 000-14zM16 16l4 4",
  download: "M12 4v11M7 10l5 5 5-5M5 20h14",
  upload: "M12 20V9M7 14l5-5 5 5M5 4h14",
  heart: "M12 20s-7-4.5-7-10a4 4 0 017-2.6A4 4 0 0119 10c0 5.5-7 10-7 10z",
  // follow list
  tv: "M3 7h18v12H3zM8 3l4 4 4-4M8 22h8",
  window: "M3 5h18v14H3zM3 9h18M6 7h.01M9 7h.01",
  globe: "M12 3a9 9 0 100 18 9 9 0 000-18zM3 12h18M12 3c3 3.5 3 14.5 0 18M12 3c-3 3.5-3 14.5 0 18",
  music: "M9 18V6l11-2v12M9 18a3 3 0 11-6 0 3 3 0 016 0zM20 16a3 3 0 11-6 0 3 3 0 016 0z",
  grip: "M9 6h.01M15 6h.01M9 12h.01M15 12h.01M9 18h.01M15 18h.01",
  up: "M12 19V5M6 11l6-6 6 6",
  down: "M12 5v14M6 13l6 6 6-6",
  restore: "M4 12a8 8 0 108-8 8 8 0 00-6 2.7L4 9M4 4v5h5",
  // movies and League
  pause: "M8 5v14M16 5v14",
  next: "M6 5l9 7-9 7zM18 5v14",
  bookmark: "M6 4h12v16l-6-4-6 4z",
};

export type IconName = keyof typeof paths;

export function Icon({ name, size = 18, class: className }: { name: IconName; size?: number; class?: string }): JSX.Element {
  return (
    <svg
      class={className ? `icon ${className}` : "icon"}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={paths[name]} />
    </svg>
  );
}
