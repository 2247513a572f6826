import { afterEach, describe, expect, it } from "vitest";

import { appNameOf, defaultAppName, lookUpFailureText } from "../../src/app-names";
import { setPageLanguage } from "../../src/i18n";
import { settings } from "./settings";

describe("app names", () => {
  it("names apps by the default, the first app, or the generic name", () => {
    const apps = [
      { id: "111111111111111", name: "First" },
      { id: "222222222222222", name: "" },
    ];
    expect(defaultAppName(settings({ apps, defaultApp: " 111111111111111 " }))).toBe("First");
    expect(defaultAppName(settings({ apps, defaultApp: "" }))).toBe("First");
    expect(defaultAppName(settings({ apps, defaultApp: "222222222222222" }))).toBe("Your app");
    expect(defaultAppName(settings())).toBe("Your app");
    expect(appNameOf(settings({ apps }), "222222222222222", "Fallback")).toBe("Fallback");
    expect(appNameOf(settings({ apps }), "111111111111111", "Fallback")).toBe("First");
  });
});

describe("lookUpFailureText", () => {
  afterEach(() => setPageLanguage("en"));

  const unreachable = {
    en: "Couldn't ask Discord for this app's name. Check your connection and try again.",
    sr: "Ne mogu da pitam Discord za ime ove aplikacije. Proveri vezu i pokušaj ponovo.",
  };
  it.each([
    // The transport's own wording says nothing to the person.
    ["en", "error sending request for url (https://discord.com/api/v10/applications/1/rpc)", unreachable.en],
    ["en", "[json.exception.parse_error.101] parse error at line 1", unreachable.en],
    ["sr", "Couldn't resolve host name", unreachable.sr],
    ["en", "", unreachable.en],
    // The program's reasons are kept, in the language they came in or the page's.
    ["en", "Discord doesn't know that application ID", "Discord doesn't know that application ID"],
    ["sr", "Discord ne prepoznaje taj ID aplikacije", "Discord ne prepoznaje taj ID aplikacije"],
    ["sr", "Discord didn't send a name", "Discord nije poslao ime"],
    ["sr-cyrl", "ID Discord апликације садржи само цифре", "ID Discord апликације садржи само цифре"],
  ])("in %s %j reads %j", (language, error, expected) => {
    setPageLanguage(language);
    expect(lookUpFailureText(error)).toBe(expected);
  });
});
