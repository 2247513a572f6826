// The name Discord gives an application id, asked once per id for the life of the page and
// shared by everyone who asks. A typed id is asked once it has stood still for a moment, so
// the shorter ids on the way to it are not; a failed look-up is kept for a minute, then asked
// again.

import { useEffect, useState } from "preact/hooks";

import { lookUpFailureText } from "../app-names";
import { backend } from "../backend";
import { pageText } from "../i18n";

export const appIdPattern = /^\d{15,22}$/;

// How long a typed id must stay the same before it is asked.
export const lookUpDelay = 400;
// How long a failed look-up stands before the id is asked again.
export const failureKept = 60_000;

interface Lookup {
  answer: Promise<string>;
  // when it failed (Date.now()); none while pending or named
  failedAt?: number;
}

const lookups = new Map<string, Lookup>();

// The look-up of `id` that still counts: under way, named, or failed within the last minute.
function knownLookup(id: string): Promise<string> | null {
  const known = lookups.get(id);
  if (!known) return null;
  if (known.failedAt !== undefined && Date.now() - known.failedAt >= failureKept) {
    lookups.delete(id);
    return null;
  }
  return known.answer;
}

export function lookUpAppName(id: string): Promise<string> {
  const known = knownLookup(id);
  if (known) return known;
  const entry: Lookup = { answer: backend.appName(id) };
  lookups.set(id, entry);
  entry.answer.catch(() => {
    entry.failedAt = Date.now();
  });
  return entry.answer;
}

export interface AppNameVerdict {
  name: string;
  error: boolean;
}

// The verdict on a typed id: none while there is nothing to say (empty, or the look-up of this
// very id is still under way).
export function useAppNameLookup(typed: string): AppNameVerdict | null {
  const id = typed.trim();
  const valid = appIdPattern.test(id);
  const [result, setResult] = useState<{ id: string; verdict: AppNameVerdict } | null>(null);
  useEffect(() => {
    if (!valid) return;
    let current = true;
    const ask = () =>
      lookUpAppName(id).then(
        (name) => current && setResult({ id, verdict: { name, error: false } }),
        (error) => current && setResult({ id, verdict: { name: String(error), error: true } }),
      );
    // What is known already is shown at once; a new id waits until the typing stops.
    let timer: number | undefined;
    if (knownLookup(id)) void ask();
    else timer = window.setTimeout(ask, lookUpDelay);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [id, valid]);
  if (!id) return null;
  if (!valid) return { name: pageText("Not an app ID"), error: true };
  if (!result || result.id !== id) return null;
  const { verdict } = result;
  return verdict.error ? { name: lookUpFailureText(verdict.name), error: true } : verdict;
}

// The line under the id field: what Discord calls the app, or why the id cannot be added. Always
// there (empty while there is nothing to say), so that a screen reader hears each change.
export function AppNameHint({ id, verdict }: { id: string; verdict: AppNameVerdict | null }) {
  return (
    <div id={id} class={verdict?.error ? "app-name-hint error" : "app-name-hint ok"} role="status">
      {verdict ? (verdict.error ? verdict.name : pageText("Shows as “{name}”", { name: verdict.name })) : null}
    </div>
  );
}
