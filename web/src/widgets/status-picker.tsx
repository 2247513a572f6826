// Picks one of the statuses (the user's own first, then the ready-made ones), or none.

import { isReady } from "../statuses";
import { pageText } from "../i18n";
import type { Settings, Status } from "../types";
import { Select, type SelectOption } from "./select";
import { Thumb } from "./thumb";

export function statusHint(status: Status): string {
  return [status.details, status.state].filter((text) => text).join(" · ");
}

export function statusOptions(settings: Settings, none?: string): SelectOption[] {
  const option = (status: Status, group: string): SelectOption => ({
    value: status.id,
    label: status.name || pageText("Untitled"),
    group,
    hint: statusHint(status),
    icon: <Thumb src={status.largeImage || status.smallImage} fallback="status" small />,
  });
  return [
    { value: "", label: none || pageText("None") },
    ...settings.statuses.filter((status) => !isReady(status)).map((status) => option(status, pageText("Your statuses"))),
    ...settings.statuses.filter(isReady).map((status) => option(status, pageText("Ready-made"))),
  ];
}

export function StatusPicker({
  settings,
  value,
  onChange,
  none,
}: {
  settings: Settings;
  value: string;
  onChange: (id: string) => void;
  none?: string;
}) {
  return <Select value={value} options={statusOptions(settings, none)} onChange={onChange} />;
}
