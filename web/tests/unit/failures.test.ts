import { afterEach, describe, expect, it } from "vitest";

import { namedFailure, traktFailureText } from "../../src/failures";
import { setPageLanguage } from "../../src/i18n";

afterEach(() => setPageLanguage("en"));

describe("namedFailure", () => {
  const named = ["You said no on Trakt", "That code was already used"];
  it.each([
    ["en", "You said no on Trakt", "You said no on Trakt"],
    ["sr", "You said no on Trakt", "Odbio si na Trakt sajtu"],
    ["sr", "Odbio si na Trakt sajtu", "Odbio si na Trakt sajtu"],
    ["sr-cyrl", "Тај код је већ искоришћен", "Тај код је већ искоришћен"],
    ["en", "You said no", null],
  ])("in %s %j is %j", (language, error, expected) => {
    setPageLanguage(language);
    expect(namedFailure(error, named)).toBe(expected);
  });
});

describe("traktFailureText", () => {
  const unreached = {
    en: "Couldn't reach Trakt. Check your connection and try again.",
    sr: "Ne mogu da dođem do Trakta. Proveri vezu i pokušaj ponovo.",
  };
  it.each([
    // The HTTP client's own wording says nothing to the person.
    ["en", "error sending request for url (https://api.trakt.tv/oauth/device/code)", unreached.en],
    ["sr", "error sending request for url (https://api.trakt.tv/oauth/device/token)", unreached.sr],
    ["en", "builder error for url (https://api.trakt.tv/oauth/device/code)", unreached.en],
    ["en", "error following redirect for url (https://api.trakt.tv/oauth/device/code)", unreached.en],
    ["en", "Redirected away from api.trakt.tv", unreached.en],
    ["en", "", unreached.en],
    ["en", "error decoding response body", "Trakt's answer couldn't be read. Try again later."],
    ["sr", "request or response body error", "Traktov odgovor ne može da se pročita. Pokušaj ponovo kasnije."],
    // Trakt's own answers, in the page's language whatever language the program used.
    ["en", "Trakt answered 401 — check the Client ID", "Trakt answered 401 — check the Client ID"],
    ["sr", "Trakt answered 403 — check the Client ID", "Trakt je odgovorio 403 — proveri Client ID"],
    ["en", "Trakt answered 502", "Trakt answered 502. Try again later."],
    ["sr-cyrl", "Trakt answered 502", "Trakt је одговорио 502. Покушај поново касније."],
    // The program's reasons are kept, in the language they came in or the page's.
    ["en", "You said no on Trakt", "You said no on Trakt"],
    ["sr", "Odbio si na Trakt sajtu", "Odbio si na Trakt sajtu"],
    ["sr", "The code ran out, start again", "Kod je istekao, počni ispočetka"],
    ["sr-cyrl", "Прво додај Client ID и Secret своје Trakt апликације", "Прво додај Client ID и Secret своје Trakt апликације"],
    ["sr-cyrl", "Тај код више не важи", "Тај код више не важи"],
    // Anything else is all there is to tell, framed in the page's language.
    ["sr", "Permission denied (os error 13)", "Prijava na Trakt nije uspela: Permission denied (os error 13)"],
  ])("in %s %j reads %j", (language, error, expected) => {
    setPageLanguage(language);
    expect(traktFailureText(error)).toBe(expected);
  });
});
