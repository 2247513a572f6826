// Fill-ins: the names a status's texts can hold in braces, and their previews with sample
// values.

// The fill-in names a status linked to a rule of each kind can use.
export const fillInKeys: Record<string, string[]> = {
  custom: [],
  app: ["app", "window"],
  site: ["title", "site", "app", "link", "image", "icon"],
  media: ["title", "artist", "album", "source"],
  movie: ["title", "line", "year", "poster", "link"],
  trakt: ["title", "line", "year", "poster", "link"],
  league: ["champion", "queue", "kda", "rank", "lp", "region", "last", "party"],
};

const samplePoster = "https://images.metahub.space/poster/medium/tt22248376/img";

// What each fill-in shows in previews.
export const sampleValues: Record<string, string> = {
  title: "Frieren: Beyond Journey's End",
  site: "Crunchyroll",
  app: "Google Chrome",
  window: "Window title",
  link: "https://example.com/",
  image: samplePoster,
  icon:
    "https://t3.gstatic.com/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL&url=https://crunchyroll.com&size=256",
  line: "S1 E5 · Phantoms of the Dead",
  year: "2023",
  poster: samplePoster,
  artist: "Artist",
  album: "Album",
  source: "VLC",
  champion: "Ahri",
  queue: "Ranked Solo/Duo",
  kda: "8/2/10",
  rank: "Gold II · 54 LP",
  lp: "54 LP",
  region: "EUW",
  last: "Last game: Won · 12/3/8 · Ahri",
  party: "2 of 5",
};

const knownNames = Object.keys(sampleValues);

// Fills the {a|b} groups of a template for a preview: each group becomes the first alternative
// that is a known name with a value, or plain text; groups naming nothing known stay as they
// are. Then loose separators are tidied away.
export function expandTemplate(
  template: string,
  values: Record<string, string>,
  known: string[] = knownNames,
): string {
  const filled = template.replace(/\{([^{}]*)\}/g, (group, inner: string) => {
    const alternatives = inner.split("|");
    if (!alternatives.some((alternative) => known.includes(alternative.trim()))) return group;
    for (const alternative of alternatives) {
      const name = alternative.trim();
      if (known.includes(name)) {
        const value = values[name];
        if (value !== undefined && value.trim() !== "") return value;
      } else if (name !== "") {
        return alternative;
      }
    }
    return "";
  });
  return filled
    .replace(/\s+/g, " ")
    .replace(/(?:· )+·/g, "·")
    .replace(/^[\s·\-|:,]+/, "")
    .replace(/[\s·\-|:,]+$/, "");
}
