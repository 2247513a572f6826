// The page's own translation: English texts are the keys; Serbian comes from the dictionary in
// Latin script and, for Cyrillic, is transliterated on the way out. The language is one value
// for the whole document, set by the shell at every render from the settings' lang.

import { serbian } from "./dictionary";

export type Language = "en" | "sr" | "sr-cyrl";

export const languages: { id: Language; label: string; attribute: string }[] = [
  { id: "en", label: "English", attribute: "en" },
  { id: "sr", label: "Srpski (latinica)", attribute: "sr-Latn" },
  { id: "sr-cyrl", label: "Српски (ћирилица)", attribute: "sr-Cyrl" },
];

let current: Language = "en";

// Any code other than "sr" and "sr-cyrl" (none and "" included) is English.
export function setPageLanguage(code?: string | null): void {
  current = code === "sr" || code === "sr-cyrl" ? code : "en";
  const entry = languages.find((language) => language.id === current)!;
  if (typeof document !== "undefined" && document.documentElement.lang !== entry.attribute) {
    document.documentElement.lang = entry.attribute;
  }
}

// Names that stay in Latin letters in Cyrillic, also with an ending ("Discordu"). Longer names
// come before the shorter ones they start with.
export const protectedWords = [
  "Vantorel",
  "Discord",
  "League of Legends",
  "League",
  "Trakt",
  "Cinemeta",
  "IMDb",
  "Steam",
  "YouTube",
  "Netflix",
  "Crunchyroll",
  "Twitch",
  "Spotify",
  "VLC",
  "Stremio",
  "Plex",
  "Kodi",
  "Windows",
  "GitHub",
  "OP.GG",
  "Riot",
  "LP",
  "KDA",
  "ID",
  "URL",
  "https",
  "http",
  "VS Code",
  "OBS",
  "Developer Portal",
  "Rich Presence",
  "Canary",
  "PTB",
  "AMOLED",
  "Hextech",
  "General Information",
  "New Application",
  "Application ID",
  "Client ID",
  "Client Secret",
  // as the program's own Cyrillic keeps it, so that its reasons read the same here
  "Secret",
  "Redirect URI",
  "API",
  // keys, as their caps name them
  "Page Up",
  "Page Down",
  "Home",
  "End",
];

const digraphs: [string, string][] = [
  ["Lj", "Љ"],
  ["LJ", "Љ"],
  ["lj", "љ"],
  ["Nj", "Њ"],
  ["NJ", "Њ"],
  ["nj", "њ"],
  ["Dž", "Џ"],
  ["DŽ", "Џ"],
  ["dž", "џ"],
];

const latinLetters = "ABVGDĐEŽZIJKLMNOPRSTĆUFHCČŠ";
const cyrillicLetters = "АБВГДЂЕЖЗИЈКЛМНОПРСТЋУФХЦЧШ";
const letters = new Map<string, string>();
Array.from(latinLetters).forEach((latin, index) => {
  const cyrillic = cyrillicLetters[index];
  letters.set(latin, cyrillic);
  letters.set(latin.toLowerCase(), cyrillic.toLowerCase());
});

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// Brace groups, links and protected names (with any letters after them) are kept as written.
const kept = new RegExp(
  ["\\{[^}]*\\}", "https?:\\/\\/\\S*", ...protectedWords.map((word) => `${escapeRegExp(word)}\\p{L}*`)].join("|"),
  "gu",
);

export function wordToCyrillic(word: string): string {
  if (/[qwxy]/i.test(word)) return word;
  let out = "";
  let index = 0;
  while (index < word.length) {
    const digraph = digraphs.find(([latin]) => word.startsWith(latin, index));
    if (digraph) {
      out += digraph[1];
      index += 2;
      continue;
    }
    const character = String.fromCodePoint(word.codePointAt(index)!);
    out += letters.get(character) ?? character;
    index += character.length;
  }
  return out;
}

function piecesToCyrillic(text: string): string {
  return text.replace(/\p{L}+/gu, wordToCyrillic);
}

export function toCyrillic(text: string): string {
  let out = "";
  let last = 0;
  for (const match of text.matchAll(kept)) {
    out += piecesToCyrillic(text.slice(last, match.index)) + match[0];
    last = match.index! + match[0].length;
  }
  return out + piecesToCyrillic(text.slice(last));
}

export type TextArguments = Record<string, string | number>;

// The English `text` in the page language. With arguments, every {name} among them is filled
// in (values are inserted as given: never translated or transliterated); without, the text
// keeps its placeholders.
export function pageText(text: string, args?: TextArguments): string {
  let out = current === "en" ? text : (serbian[text] ?? text);
  if (current === "sr-cyrl") out = toCyrillic(out);
  if (args) {
    out = out.replace(/\{(\w+)\}/g, (whole, name: string) =>
      Object.prototype.hasOwnProperty.call(args, name) ? String(args[name]) : whole,
    );
  }
  return out;
}
