// The name Discord gives an application id, asked once per id for the life of the page and
// shared by everyone who asks; a failed look-up is asked again next time.

import { useEffect, useState } from "preact/hooks";

import { backend } from "../backend";
import { pageText } from "../i18n";

export const appIdPattern = /^\d{15,22}$/;

const lookups = new Map<string, Promise<string>>();

export function lookUpAppName(id: string): Promise<string> {
  let pending = lookups.get(id);
  if (!pending) {
    const started = backend.appName(id);
    lookups.set(id, started);
    started.catch(() => {
      if (lookups.get(id) === started) lookups.delete(id);
    });
    pending = started;
  }
  return pending;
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
    lookUpAppName(id).then(
      (name) => current && setResult({ id, verdict: { name, error: false } }),
      (error) => current && setResult({ id, verdict: { name: String(error), error: true } }),
    );
    return () => {
      current = false;
    };
  }, [id, valid]);
  if (!id) return null;
  if (!valid) return { name: pageText("Not an app ID"), error: true };
  return result && result.id === id ? result.verdict : null;
}

export function AppNameHint({ id }: { id: string }) {
  const verdict = useAppNameLookup(id);
  if (!verdict) return null;
  return (
    <div class={verdict.error ? "app-name-hint error" : "app-name-hint ok"} role="status">
      {verdict.error ? verdict.name : pageText("Shows as “{name}”", { name: verdict.name })}
    </div>
  );
}
