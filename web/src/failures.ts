// What the person reads about a command that failed. The back end's own reasons come in the
// person's language (or in English, when it knows no better) and are kept; the HTTP client's
// wording ("error sending request for url (…)") and the like say nothing to the person and
// are put in words of the page's language instead.

import { pageText } from "./i18n";

// The reason among `named` (English keys of the page's dictionary) that `error` is, as the back
// end sent it or in the page's language; none for any other text.
export function namedFailure(error: string, named: readonly string[]): string | null {
  const known = named.find((text) => error === text || error === pageText(text));
  return known ? pageText(known) : null;
}

// How the program's HTTP client begins the failures of a request that got no usable answer:
// none came (no connection, TLS, time-out, a redirect it would not follow), or its body broke
// off or was not what was asked for.
const unreached = ["builder error", "error sending request", "error following redirect", "Redirected away from "];
const unreadable = ["request or response body error", "error decoding response body"];

const startsWithAny = (error: string, starts: string[]) => starts.some((start) => error.startsWith(start));

// Trakt's reasons for ending a login, as the back end says them.
const traktReasons = [
  "Add your Trakt app's Client ID and Secret first",
  "That code isn't valid any more",
  "That code was already used",
  "The code ran out, start again",
  "You said no on Trakt",
];

// What the person reads when a Trakt login failed, or ended with an answer other than done.
export function traktFailureText(error: string): string {
  const named = namedFailure(error, traktReasons);
  if (named) return named;
  const status = /^Trakt answered (\d+)( \u2014 check the Client ID)?$/.exec(error);
  if (status) {
    return status[2]
      ? pageText("Trakt answered {status} — check the Client ID", { status: status[1] })
      : pageText("Trakt answered {status}. Try again later.", { status: status[1] });
  }
  if (error === "" || startsWithAny(error, unreached)) return pageText("Couldn't reach Trakt. Check your connection and try again.");
  if (startsWithAny(error, unreadable)) return pageText("Trakt's answer couldn't be read. Try again later.");
  // Anything else (the login could not be stored on this PC, for one) is all there is to tell.
  return pageText("Couldn't log in to Trakt: {reason}", { reason: error });
}
