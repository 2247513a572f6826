// Picks one of the user's Discord apps, or the inherited one.

import { pageText } from "../i18n";
import type { Settings } from "../types";
import { Select, type SelectOption } from "./select";

export function appOptions(settings: Settings, value: string, inherit: string): SelectOption[] {
  const options: SelectOption[] = [
    { value: "", label: inherit },
    ...settings.apps.map((app) => ({ value: app.id, label: app.name || app.id, hint: app.id })),
  ];
  if (value && !settings.apps.some((app) => app.id === value)) {
    options.push({ value, label: value, hint: pageText("Not in your apps any more") });
  }
  return options;
}

export function AppPicker({
  settings,
  value,
  onChange,
  inherit,
}: {
  settings: Settings;
  value: string;
  onChange: (id: string) => void;
  inherit: string;
}) {
  return <Select value={value} options={appOptions(settings, value, inherit)} onChange={onChange} />;
}
