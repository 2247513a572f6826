// The About card's Updates row: what the update schedule is doing, with "Check now", or
// "Restart to update" once an update is downloaded.

import { pageText } from "../i18n";
import { timeOfDay } from "../time";
import { checkForUpdate, installUpdate, useUpdateState, type UpdateState } from "../updates";

export function updateHint(state: UpdateState): string {
  switch (state.stage) {
    case "checking":
      return pageText("Checking for updates…");
    case "downloading":
      return pageText("Downloading {v}… {p}%", { v: state.version ?? "", p: state.percent ?? 0 });
    case "ready":
      return pageText("{v} is ready", { v: state.version });
    case "installing":
      return pageText("Installing {v}…", { v: state.version });
    case "idle":
      if (state.error) {
        return state.failed === "install"
          ? pageText("Couldn't install: {error}", { error: state.error })
          : pageText("Couldn't check: {error}", { error: state.error });
      }
      if (state.heldBack?.heldBack === "notTaken") {
        return pageText("Couldn't install: the update did not take (still {version})", { version: state.heldBack.currentVersion });
      }
      if (state.heldBack?.heldBack === "folderNotWritable") {
        return pageText("Couldn't install {version}: the folder {folder} is not writable", {
          version: state.heldBack.version,
          folder: state.heldBack.folder,
        });
      }
      if (state.checkedAt !== undefined) return pageText("Up to date (checked {time})", { time: timeOfDay(state.checkedAt / 1000) });
      return pageText("Updates download and install by themselves.");
  }
}

export function UpdatesRow() {
  const state = useUpdateState();
  const failed = state.stage === "idle" && (!!state.error || !!state.heldBack);
  return (
    <div class="row updates-row">
      <div class="row-text">
        <div class="row-title">{pageText("Updates")}</div>
        <div class={failed ? "hint error" : "hint"}>{updateHint(state)}</div>
      </div>
      <div class="row-control">
        {state.stage === "ready" ? (
          <button type="button" class="button primary" onClick={() => void installUpdate()}>
            {pageText("Restart to update")}
          </button>
        ) : (
          <button type="button" class="button" disabled={state.stage !== "idle"} onClick={() => void checkForUpdate(true)}>
            {pageText("Check now")}
          </button>
        )}
      </div>
    </div>
  );
}
