// The sidebar's update pill: present while a downloaded update waits or installs.

import { pageText } from "../i18n";
import { Icon } from "../icons";
import { installUpdate, useUpdateState } from "../updates";

export function UpdatePill() {
  const state = useUpdateState();
  if (state.stage !== "ready" && state.stage !== "installing") return null;
  const installing = state.stage === "installing";
  const text = pageText(installing ? "Updating…" : "Restart to update");
  return (
    <button
      type="button"
      class="update-pill"
      title={pageText("Version {version} is downloaded", { version: state.version })}
      aria-label={text}
      disabled={installing}
      onClick={() => void installUpdate()}
    >
      <Icon name="download" size={14} />
      <div class="update-pill-text">{text}</div>
    </button>
  );
}
