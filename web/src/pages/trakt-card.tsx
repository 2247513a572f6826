// Trakt: what it says the user is watching, the user's own Trakt API app, and the device login
// (a code to enter on Trakt's site, then polls until the user approves it).

import { useEffect, useState } from "preact/hooks";

import { backend } from "../backend";
import { traktFailureText } from "../failures";
import { focusIfLost, focusWhenShown } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { openUrl } from "../platform";
import type { DeviceCode, PageProps } from "../types";
import { Card, Field, Row } from "../widgets/card";
import { ToldLine } from "../widgets/told-line";
import { useUniqueId } from "../widgets/unique-id";

export const traktSite = "trakt.tv";
const newAppPage = `https://${traktSite}/oauth/applications/new`;
const redirectUri = "urn:ietf:wg:oauth:2.0:oob";

// Every login attempt has its own number, kept for the whole document: a login goes on polling
// after its page is left. Only the latest attempt, while it is marked running, polls again; an
// older one that is still waiting ends after the poll it is waiting for.
let latestAttempt = 0;
let attemptRunning = false;

// The address Trakt gave for entering the code is opened only when it is a secure web address.
export function openableAddress(address: string): boolean {
  try {
    return new URL(address).protocol === "https:";
  } catch {
    return false;
  }
}

function seconds(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

const wait = (milliseconds: number) => new Promise((resolve) => window.setTimeout(resolve, milliseconds));

// A control of the Trakt card by its data-focus name, when it can be used.
function cardControl(name: string): HTMLElement | null {
  const element = document.querySelector<HTMLElement>(`.trakt-card [data-focus="${name}"]`);
  return element && !(element as HTMLButtonElement).disabled ? element : null;
}

interface Banner {
  code: string;
  // shown as text when it is not opened
  address: string | null;
}

export function TraktCard({ settings, save, showError }: Pick<PageProps, "settings" | "save" | "showError">) {
  const [loggedIn, setLoggedIn] = useState(false);
  const [watching, setWatching] = useState("");
  const [clientId, setClientId] = useState(settings.traktId ?? "");
  const [clientSecret, setClientSecret] = useState(settings.traktSecret ?? "");
  const [error, setError] = useState("");
  const [banner, setBanner] = useState<Banner | null>(null);
  const [starting, setStarting] = useState(false);
  const errorId = useUniqueId();

  useEffect(() => {
    backend.traktLoggedIn().then(
      (answer) => setLoggedIn(answer === true),
      () => setLoggedIn(false),
    );
  }, []);

  useEffect(() => {
    if (!loggedIn) return;
    backend.traktWatching().then(
      (now) => setWatching(now ? `${now.title} · ${now.line}` : ""),
      () => setWatching(""),
    );
  }, [loggedIn]);

  const login = async () => {
    setError("");
    setStarting(true);
    // The login button waits while the code is asked for: the focus goes on to the banner's
    // Cancel, or back to the button when asking failed.
    focusWhenShown(() => cardControl("cancel") ?? cardControl("login"));
    const attempt = ++latestAttempt;
    attemptRunning = false;
    const current = () => attempt === latestAttempt;
    const id = clientId.trim();
    const secret = clientSecret.trim();
    if (id !== settings.traktId || secret !== settings.traktSecret) await save({ ...settings, traktId: id, traktSecret: secret });
    let code: DeviceCode;
    try {
      code = await backend.traktLoginStart();
    } catch (failure) {
      if (current()) {
        setError(String(failure));
        setStarting(false);
      }
      return;
    }
    if (!current()) return;
    const address = typeof code?.verification_url === "string" ? code.verification_url : "";
    const opened = openableAddress(address);
    setBanner({ code: typeof code.user_code === "string" ? code.user_code : "", address: opened ? null : address });
    setStarting(false);
    if (opened) void openUrl(address).catch(() => {});
    attemptRunning = true;

    let interval = Math.max(5, seconds(code.interval));
    const deadline = Date.now() + seconds(code.expires_in) * 1000;
    const deviceCode = typeof code.device_code === "string" ? code.device_code : "";
    try {
      while (current() && attemptRunning && Date.now() < deadline) {
        await wait(interval * 1000);
        let answer: string;
        try {
          answer = await backend.traktLoginPoll(deviceCode);
        } catch (failure) {
          if (current()) setError(String(failure));
          return;
        }
        if (answer === "pending") continue;
        if (answer === "slow") {
          interval += 1;
          continue;
        }
        if (answer === "done") {
          // Logged in, whichever attempt was approved: every attempt ends here.
          latestAttempt += 1;
          attemptRunning = false;
          setBanner(null);
          setError("");
          setLoggedIn(true);
          return;
        }
        if (current()) setError(String(answer));
        return;
      }
    } finally {
      if (current()) {
        attemptRunning = false;
        setBanner(null);
      }
      // The banner with its Cancel goes: a focus left there goes on to what comes next.
      focusIfLost(() => cardControl("logout") ?? cardControl("login"));
    }
  };

  const cancel = () => {
    attemptRunning = false;
    setBanner(null);
    focusWhenShown(() => (cardControl("cancel") ? null : cardControl("login")));
  };

  const logout = () => {
    backend.traktLogout().then(
      () => {
        setLoggedIn(false);
        setWatching("");
        focusIfLost(() => document.querySelector<HTMLElement>(".trakt-card input"));
      },
      (failure) => showError(String(failure)),
    );
  };

  const failure = error ? traktFailureText(error) : "";

  return (
    <Card class="trakt-card">
      <div class="card-head">
        <h2 class="card-title with-icon">
          <Icon name="tv" size={18} />
          <div>Trakt (Stremio, Plex, Kodi…)</div>
        </h2>
      </div>
      <p class="lead">
        {pageText(
          "Apps that scrobble to Trakt tell it what you're watching; with this on, Discord shows it with the poster and a progress bar (the “Trakt” rule on your follow list).",
        )}
      </p>
      {loggedIn ? (
        <Row
          title={pageText("Logged in to Trakt")}
          hint={watching ? pageText("Watching now: {what}", { what: watching }) : pageText("Not watching anything right now.")}
        >
          <button type="button" class="button" data-focus="logout" onClick={logout}>
            {pageText("Log out")}
          </button>
        </Row>
      ) : (
        <>
          <p class="muted trakt-steps">
            {pageText("Make a free API app at")}{" "}
            <a
              href={newAppPage}
              onClick={(event) => {
                event.preventDefault();
                void openUrl(newAppPage).catch(() => {});
              }}
            >
              {`${traktSite}/oauth/applications`}
            </a>{" "}
            {pageText("(any name; {label}:", { label: "Redirect URI" })} <code>{redirectUri}</code>
            {pageText("), then paste its keys here. They stay on this PC.")}
          </p>
          <div class="grid2">
            <Field label="Client ID">
              <input type="text" value={clientId} onInput={(event) => setClientId(event.currentTarget.value)} />
            </Field>
            <Field label="Client Secret">
              <input type="password" value={clientSecret} onInput={(event) => setClientSecret(event.currentTarget.value)} />
            </Field>
          </div>
          {banner ? (
            <div class="notice trakt-code" role="status">
              <p>{pageText("On {site} enter", { site: traktSite })}</p>
              <div class="user-code">{banner.code}</div>
              <p>{pageText("— waiting for you to approve…")}</p>
              {banner.address ? <code class="trakt-address">{banner.address}</code> : null}
              <button type="button" class="link" data-focus="cancel" onClick={cancel}>
                {pageText("Cancel")}
              </button>
            </div>
          ) : null}
          {/* Told as it happens, and the description of the button, where the focus comes back
              when the login could not start. */}
          <ToldLine id={errorId} class="trakt-error" text={failure}>
            {failure ? <p class="error-text">{failure}</p> : null}
          </ToldLine>
          <button
            type="button"
            class="button primary trakt-login"
            data-focus="login"
            aria-describedby={errorId}
            disabled={!clientId.trim() || !clientSecret.trim() || starting || !!banner}
            onClick={() => void login()}
          >
            {pageText("Log in to Trakt")}
          </button>
        </>
      )}
    </Card>
  );
}
