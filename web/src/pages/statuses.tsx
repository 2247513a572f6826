// My statuses: find, make, duplicate, delete and edit statuses.

import { useEffect, useState } from "preact/hooks";

import { focusWhenShown, selectWhenShown, within } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { useNewestSettings } from "../newest-settings";
import { duplicateStatus, isReady, newStatus, removeStatus } from "../statuses";
import type { PageProps, Status } from "../types";
import { useContextMenu } from "../widgets/context-menu";
import { SearchBox } from "../widgets/search-box";
import { statusHint } from "../widgets/status-picker";
import { Thumb } from "../widgets/thumb";
import { useUniqueId } from "../widgets/unique-id";
import { fillInsOf, StatusEditor, statusNameField } from "./status-editor";

export function firstSelection(statuses: Status[]): string | null {
  return (statuses.find((status) => !isReady(status)) ?? statuses[0])?.id ?? null;
}

export function matchesSearch(status: Status, search: string): boolean {
  const wanted = search.trim().toLowerCase();
  return [status.name, status.details, status.state].join(" ").toLowerCase().includes(wanted);
}

export function StatusesPage({ settings, save, focus }: PageProps) {
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<string | null>(() =>
    focus && focus !== "new" ? focus : firstSelection(settings.statuses),
  );
  const menu = useContextMenu();
  const listId = useUniqueId();
  const newest = useNewestSettings(settings, save);

  // A new status or a copy opens with the focus in its name, selected, to be named at once.
  const open = (id: string) => {
    setSelected(id);
    selectWhenShown(() => statusNameField(id));
  };
  const create = () => {
    const status = newStatus();
    const stored = newest.settings();
    void newest.save({ ...stored, statuses: [status, ...stored.statuses] });
    open(status.id);
  };
  const duplicate = (status: Status) => {
    const [next, copy] = duplicateStatus(newest.settings(), status);
    void newest.save(next);
    open(copy.id);
  };
  // The focus goes on at the status selected instead (or at "New status" when none is left).
  const remove = (id: string) => {
    const next = removeStatus(newest.settings(), id);
    void newest.save(next);
    const now = selected === id ? firstSelection(next.statuses) : selected;
    if (selected === id) setSelected(now);
    focusWhenShown(() => {
      if (within("entry", id)) return null;
      return (now ? within("entry", now) : null) ?? document.querySelector<HTMLElement>('.statuses [data-focus="new-status"]');
    });
  };
  const show = (id: string) => void newest.save({ ...newest.settings(), mode: "custom", status: id });

  useEffect(() => {
    if (focus === "new") create();
    else if (focus) focusWhenShown(() => statusNameField(focus));
  }, []);

  const visible = settings.statuses.filter((status) => matchesSearch(status, search));
  const mine = visible.filter((status) => !isReady(status));
  const ready = visible.filter(isReady);
  const chosen = settings.statuses.find((status) => status.id === selected);

  const entry = (status: Status) => {
    const on = settings.mode === "custom" && settings.status === status.id;
    const line = statusHint(status);
    // Named by the status alone; the badge and its lines describe it.
    const at = settings.statuses.indexOf(status);
    const badgeId = `${listId}-${at}-on`;
    const lineId = `${listId}-${at}-line`;
    const described = [on ? badgeId : "", line ? lineId : ""].filter(Boolean).join(" ");
    return (
      <button
        type="button"
        key={status.id}
        data-entry={status.id}
        class={status.id === selected ? "status-entry selected" : "status-entry"}
        aria-pressed={status.id === selected ? "true" : "false"}
        aria-label={status.name || pageText("Untitled")}
        aria-describedby={described || undefined}
        onClick={() => setSelected(status.id)}
        {...menu(() => [
            { label: pageText("Show now"), icon: "play", onClick: () => show(status.id) },
            { label: pageText("Edit"), icon: "edit", onClick: () => setSelected(status.id) },
            { label: pageText("Duplicate"), icon: "copy", onClick: () => duplicate(status) },
            "-",
            {
              label: pageText("Delete"),
              icon: "trash",
              danger: true,
              confirm: pageText("Click again to delete"),
              onClick: () => remove(status.id),
            },
          ])}
      >
        <Thumb src={status.largeImage || status.smallImage} fallback="status" />
        <div class="entry-text">
          <div class="entry-name">{status.name || pageText("Untitled")}</div>
          <div class="entry-foot">
            {on ? (
              <div class="badge accent" id={badgeId}>
                {pageText("On")}
              </div>
            ) : null}
            <div class="entry-line muted" id={lineId}>
              {line || "—"}
            </div>
          </div>
        </div>
      </button>
    );
  };

  return (
    <div class="statuses">
      <h1>{pageText("My statuses")}</h1>
      <p class="lead">{pageText("Statuses you can show any time, or link to things on your follow list. Changes save as you type.")}</p>
      <div class="statuses-columns">
        <div class="status-list-column">
          <SearchBox value={search} onChange={setSearch} />
          <button type="button" class="button wide" data-focus="new-status" onClick={create}>
            <Icon name="plus" size={16} />
            {pageText("New status")}
          </button>
          <div class="status-list">
            {mine.length ? <h2 class="list-heading">{pageText("Yours")}</h2> : null}
            {mine.map(entry)}
            {ready.length ? (
              <h2 class="list-heading" title={pageText("Used by your follow list")}>
                {pageText("Ready-made")}
              </h2>
            ) : null}
            {ready.map(entry)}
          </div>
          {/* Told as it comes: a search that finds no status. */}
          <div class="status-search-status" role="status">
            {search.trim() && !visible.length ? <p class="muted nothing-found">{pageText("Nothing found.")}</p> : null}
          </div>
        </div>
        <div class="status-editor-column">
          {chosen ? (
            <StatusEditor
              key={chosen.id}
              settings={settings}
              status={chosen}
              fillIns={fillInsOf(settings, chosen.id)}
              onChange={(edited) => {
                const latest = newest.settings();
                if (!latest.statuses.some((status) => status.id === edited.id)) return;
                void newest.save({ ...latest, statuses: latest.statuses.map((status) => (status.id === edited.id ? edited : status)) });
              }}
              onDelete={() => remove(chosen.id)}
              onDuplicate={duplicate}
              onShow={() => show(chosen.id)}
            />
          ) : (
            <p class="muted pick-one">{pageText("Pick a status or make a new one.")}</p>
          )}
        </div>
      </div>
    </div>
  );
}
