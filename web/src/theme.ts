// The colour theme: the root element's data-theme, with a short fade between themes and a copy
// in local storage so the first paint of the next start has the right colours.

export const defaultTheme = "midnight";

let fadeTimer: number | undefined;

export function storedTheme(): string | null {
  try {
    return localStorage.getItem("theme");
  } catch {
    return null;
  }
}

export function applyTheme(theme: string): void {
  const root = document.documentElement;
  const wanted = theme || defaultTheme;
  if (root.dataset.theme === wanted) return;
  root.classList.add("theme-fade");
  root.dataset.theme = wanted;
  try {
    localStorage.setItem("theme", wanted);
  } catch {
    // The colours still change; only the next start's first paint uses the old ones.
  }
  window.clearTimeout(fadeTimer);
  fadeTimer = window.setTimeout(() => root.classList.remove("theme-fade"), 400);
}
