// The name Discord gives an application id, asked once per id for the life of the page and
// shared by everyone who asks. A typed id is asked once it has stood still for a moment, so
// the shorter ids on the way to it are not; a failed look-up is kept for a minute, then asked
// again.

import { useEffect, useState } from "preact/hooks";

import { lookUpFailureText } from "../app-names";
import { backend } from "../backend";
import { pageText } from "../i18n";
import { ToldLine } from "./told-line";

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

// Whether more digits typed after `id` could still make an application id of it.
export function couldBecomeAppId(id: string): boolean {
  return /^\d{0,22}$/.test(id);
}

// The verdict on a typed id: none while there is nothing to say (empty, the look-up of this very
// id still under way, or digits that could still make an id while the person is typing them).
// `left`: the person is done typing (left the field, or pressed Enter), so that an id too short
// is told as no id.
export function useAppNameLookup(typed: string, left: boolean): AppNameVerdict | null {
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
  if (!valid) return left || !couldBecomeAppId(id) ? { name: pageText("Not an app ID"), error: true } : null;
  if (!result || result.id !== id) return null;
  const { verdict } = result;
  return verdict.error ? { name: lookUpFailureText(verdict.name), error: true } : verdict;
}

// The line under the id field: what Discord calls the app, or why the id cannot be added. It is
// told as it changes and describes the field (through `id`) while it says it.
export function AppNameHint({ id, verdict }: { id: string; verdict: AppNameVerdict | null }) {
  const text = verdict ? (verdict.error ? verdict.name : pageText("Shows as “{name}”", { name: verdict.name })) : "";
  return (
    <ToldLine id={id} class={verdict?.error ? "app-name-hint error" : "app-name-hint ok"} text={text}>
      {text}
    </ToldLine>
  );
}
