import { afterEach, describe, expect, it } from "vitest";

import { serbian } from "../../src/dictionary";
import { pageText, setPageLanguage, toCyrillic, wordToCyrillic } from "../../src/i18n";

afterEach(() => setPageLanguage("en"));

describe("page language", () => {
  // Each language is told by how it writes "Home".
  it.each([
    [undefined, "en", "Home"],
    ["", "en", "Home"],
    ["de", "en", "Home"],
    ["SR", "en", "Home"],
    ["sr", "sr", "Početna"],
    ["sr-cyrl", "sr-cyrl", "Почетна"],
  ])("%j selects %j", (code, _language, home) => {
    setPageLanguage(code);
    expect(pageText("Home")).toBe(home);
  });
});

describe("pageText", () => {
  const cases: [string, string, Record<string, string | number> | undefined, string][] = [
    ["en", "Home", undefined, "Home"],
    ["sr", "Home", undefined, "Početna"],
    ["sr-cyrl", "Home", undefined, "Почетна"],
    ["sr", "Settings", undefined, "Podešavanja"],
    ["sr-cyrl", "Settings", undefined, "Подешавања"],
    ["sr-cyrl", "Showing on Discord", undefined, "Приказује се на Discord профилу"],
    ["sr-cyrl", "Follow list", undefined, "Листа праћења"],
    ["sr-cyrl", "Watching on Trakt", undefined, "Гледам преко сервиса Trakt"],
    ["sr", "Playing {name}", { name: "Chess" }, "Igra Chess"],
    ["sr-cyrl", "Playing {name}", undefined, "Игра {name}"],
    ["sr", "Competing in {name}", { name: "X" }, "Takmiči se: X"],
    ["sr", "({size} of {max})", { size: 2, max: 5 }, "(2 od 5)"],
    ["sr", "{time} elapsed", { time: "12:34" }, "proteklo 12:34"],
    ["sr", "Resume (paused until {time})", { time: "11:00" }, "Nastavi (pauzirano do 11:00)"],
    ["sr", "Click again to delete", undefined, "Klikni ponovo da obrišeš"],
    // Keys keep the names on their caps.
    [
      "sr-cyrl",
      "Arrow keys move {seconds} seconds, Page Up and Page Down {minutes} minutes; Home goes to the start, End to just before the end.",
      { seconds: 10, minutes: 5 },
      "Стрелице померају за 10 секунди, Page Up и Page Down за 5 минута; Home води на почетак, End до мало пре краја.",
    ],
    ["sr-cyrl", "League", undefined, "League"],
    // Argument values are inserted as given, in every language.
    ["sr-cyrl", "Playing {name}", { name: "{x} Lopta" }, "Игра {x} Lopta"],
    ["sr", "Playing {name}", { name: "{x} Lopta" }, "Igra {x} Lopta"],
    // Unknown placeholders stay; without arguments every placeholder stays.
    ["en", "{a} and {b}", { a: "1" }, "1 and {b}"],
    ["en", "Fill {title}", undefined, "Fill {title}"],
    // Not a key: English in Latin, letter by letter in Cyrillic (words with q, w, x, y kept).
    ["sr", "Some text", undefined, "Some text"],
    ["sr-cyrl", "Zdravo svete", undefined, "Здраво свете"],
    ["sr-cyrl", "Yes we can", undefined, "Yes we цан"],
  ];
  it.each(cases)("in %s %j gives %j", (language, text, args, expected) => {
    setPageLanguage(language);
    expect(pageText(text, args)).toBe(expected);
  });

  it("keeps every placeholder of a key in its Serbian value", () => {
    const names = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();
    for (const [key, value] of Object.entries(serbian)) {
      expect(names(value), key).toEqual(names(key));
    }
  });
});

describe("toCyrillic", () => {
  const cases: [string, string][] = [
    ["Podešavanja", "Подешавања"],
    ["Lista praćenja", "Листа праћења"],
    ["Igra {name}", "Игра {name}"],
    ["proteklo {time} na https://primer.rs/put?a=b ovde", "протекло {time} на https://primer.rs/put?a=b овде"],
    ["Discordu i League of Legends", "Discordu и League of Legends"],
    ["Client ID je tu", "Client ID је ту"],
    ["Ljubav NJIVA Džep DŽAK džem", "Љубав ЊИВА Џеп ЏАК џем"],
    ["lJ", "лЈ"],
    ["Won · Vayne", "Won · Vayne"],
    ["Đak Ćup Čaša Šuma Žaba", "Ђак Ћуп Чаша Шума Жаба"],
    ["12:04 — ok!", "12:04 — ок!"],
    // A protected word is found also at the end of a longer word.
    ["superDiscord", "суперDiscord"],
  ];
  it.each(cases)("%j becomes %j", (latin, cyrillic) => {
    expect(toCyrillic(latin)).toBe(cyrillic);
  });

  it("keeps words with q, w, x or y", () => {
    expect(wordToCyrillic("Quiz")).toBe("Quiz");
    expect(wordToCyrillic("Ahri")).toBe("Ахри");
  });
});

describe("dictionary", () => {
  // The title bar's Close only closes the window (to the tray, where there is one); Quit ends
  // the program. Neither may read as the other, nor begin with the same word.
  it.each(["sr", "sr-cyrl"])("words the title bar's Close and Quit Vantorel apart in %s", (language) => {
    setPageLanguage(language);
    const [close, quit] = [pageText("Close"), pageText("Quit Vantorel")];
    const first = (text: string) => text.split(/\s+/)[0].toLocaleLowerCase();
    expect(first(close), `${close} / ${quit}`).not.toBe(first(quit));
    expect(quit.toLocaleLowerCase()).not.toContain(close.toLocaleLowerCase());
  });

  it("words Quit Vantorel as the tray's Quit does, with the name kept in Latin letters", () => {
    setPageLanguage("sr");
    expect(pageText("Quit Vantorel")).toBe("Izađi iz Vantorela");
    setPageLanguage("sr-cyrl");
    expect(pageText("Quit Vantorel")).toBe("Изађи из Vantorela");
    expect(pageText("Close")).toBe("Затвори");
  });

  it("has a Serbian text for every English text the page passes through pageText", async () => {
    const { readdir, readFile } = await import("node:fs/promises");
    const { join } = await import("node:path");
    const root = new URL("../../src/", import.meta.url).pathname;
    const files: string[] = [];
    const walk = async (folder: string) => {
      for (const entry of await readdir(folder, { withFileTypes: true })) {
        if (entry.isDirectory()) await walk(join(folder, entry.name));
        else if (/\.tsx?$/.test(entry.name)) files.push(join(folder, entry.name));
      }
    };
    await walk(root);
    const missing = new Set<string>();
    // Proper names that stay as written in every language.
    const names = new Set(["Discord", "Hextech", "Trakt"]);
    for (const file of files) {
      const source = await readFile(file, "utf8");
      for (const match of source.matchAll(/pageText\(\s*"((?:[^"\\]|\\.)*)"/g)) {
        const key = JSON.parse(`"${match[1]}"`) as string;
        if (!(key in serbian) && !names.has(key)) missing.add(key);
      }
      // Texts kept in tables and passed through pageText later.
      for (const match of source.matchAll(/(?:label|name): "((?:[^"\\]|\\.)*)", icon:/g)) {
        if (!(match[1] in serbian) && !names.has(match[1])) missing.add(match[1]);
      }
    }
    expect([...missing]).toEqual([]);
  });
});
