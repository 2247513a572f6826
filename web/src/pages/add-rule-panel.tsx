// The panel that adds a rule from what is open or playing on the PC right now: open programs,
// open browser tabs, media sessions, and the kinds that need nothing picked. The three lists
// are asked for at once, every time the panel opens, and each shows as soon as it arrives.

import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";

import { backend } from "../backend";
import { pageText } from "../i18n";
import { Icon, type IconName } from "../icons";
import { keyOf } from "../keys";
import { kindIcon, newRule } from "../rules";
import { statusForRule } from "../statuses";
import type { MediaSession, OpenApp, OpenTab, Rule, Settings, Status } from "../types";
import { Card } from "../widgets/card";
import { IconButton } from "../widgets/icon-button";

// A new rule of `kind` with `fields` laid over it, and with a new status of its own when
// `withStatus` (named like the rule) linked to it.
export function ruleFromPick(kind: string, fields: Partial<Rule>, withStatus: boolean): [Rule, Status | undefined] {
  const rule = { ...newRule(kind), ...fields };
  if (!withStatus) return [rule, undefined];
  const status = statusForRule(kind, rule.name);
  return [{ ...rule, status: status.id }, status];
}

function Pick({
  icon,
  name,
  label,
  line,
  title,
  onClick,
}: {
  icon: IconName;
  name: string;
  // the name a screen reader hears, where the shown one says too little
  label?: string;
  line?: string;
  title?: string;
  onClick: () => void;
}) {
  return (
    <button type="button" class="pick" title={title} aria-label={label} onClick={onClick}>
      <Icon name={icon} size={16} />
      <div class="pick-text">
        <div class="pick-name">{name}</div>
        {line ? <div class="pick-line muted">{line}</div> : null}
      </div>
    </button>
  );
}

function Column({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <div class="add-column">
      <h3 class="add-column-title">{title}</h3>
      <div class="picks">{children}</div>
    </div>
  );
}

export function AddRulePanel({
  settings,
  onAdd,
  onClose,
}: {
  settings: Settings;
  onAdd: (rule: Rule, status?: Status) => void;
  onClose: () => void;
}) {
  const [apps, setApps] = useState<OpenApp[] | null>(null);
  const [tabs, setTabs] = useState<OpenTab[] | null>(null);
  const [media, setMedia] = useState<MediaSession[] | null>(null);

  useEffect(() => {
    let open = true;
    // A list that cannot be read is shown as one with nothing in it.
    const fill = <T,>(asked: Promise<T[]>, set: (list: T[]) => void) =>
      asked.then(
        (list) => open && set(Array.isArray(list) ? list : []),
        () => open && set([]),
      );
    fill(backend.openApps(), setApps);
    fill(backend.openTabs(), setTabs);
    fill(backend.mediaNow(), setMedia);
    return () => {
      open = false;
    };
  }, []);

  const add = (kind: string, fields: Partial<Rule>, withStatus: boolean) => {
    const [rule, status] = ruleFromPick(kind, fields, withStatus);
    onAdd(rule, status);
  };
  const has = (kind: string) => settings.rules.some((rule) => rule.kind === kind);
  const looking = <p class="muted add-note">{pageText("Looking…")}</p>;

  // Escape closes the panel, as its close button does.
  const onKeyDown = (event: KeyboardEvent) => {
    if (keyOf(event) !== "Escape" || event.defaultPrevented) return;
    event.preventDefault();
    onClose();
  };

  return (
    <Card
      class="add-panel"
      onKeyDown={onKeyDown}
      title={pageText("Add to the follow list")}
      actions={
        <IconButton icon="close" label={pageText("Close")} onClick={onClose} />
      }
    >
      <div class="add-columns">
        <Column title={pageText("An app or game that's open")}>
          {apps === null
            ? looking
            : apps.map((app, index) => (
                <Pick
                  key={`${app.exe}-${index}`}
                  icon="window"
                  name={app.name}
                  line={app.exe}
                  title={app.title}
                  onClick={() => add("app", { name: app.name, exes: [app.exe] }, true)}
                />
              ))}
          <Pick
            icon="edit"
            name={pageText("Type it in myself")}
            label={pageText("Type it in myself (app or game)")}
            onClick={() => add("app", { name: pageText("New app") }, true)}
          />
        </Column>
        <Column title={pageText("A website (from your open tabs)")}>
          {tabs === null ? (
            looking
          ) : tabs.length === 0 ? (
            <p class="muted add-note">{pageText("No browser tabs found.")}</p>
          ) : (
            tabs.map((tab, index) => (
              <Pick
                key={`${tab.site}-${index}`}
                icon="globe"
                name={tab.site}
                line={tab.title}
                title={tab.title}
                onClick={() => add("site", { name: tab.site, matches: tab.site }, true)}
              />
            ))
          )}
          <Pick
            icon="edit"
            name={pageText("Type it in myself")}
            label={pageText("Type it in myself (website)")}
            onClick={() => add("site", { name: pageText("New site") }, true)}
          />
        </Column>
        <Column title={pageText("Something playing")}>
          {media === null ? null : media.length === 0 ? (
            <p class="muted add-note">{pageText("Nothing playing with media controls.")}</p>
          ) : (
            media.map((session, index) => (
              <Pick
                key={`${session.source}-${index}`}
                icon="music"
                name={session.source}
                line={session.title}
                onClick={() =>
                  add("media", { name: pageText("{source} (now playing)", { source: session.source }), matches: session.source }, true)
                }
              />
            ))
          )}
        </Column>
      </div>
      <div class="add-others">
        <h3 class="add-column-title">{pageText("Others")}</h3>
        <div class="others">
          {has("league") ? null : (
            <Pick icon={kindIcon("league")} name={pageText("League")} onClick={() => add("league", { name: "League of Legends" }, false)} />
          )}
          {has("movie") ? null : (
            <Pick
              icon={kindIcon("movie")}
              name={pageText("Movie / show")}
              onClick={() => add("movie", { name: pageText("Movie or show I started here") }, false)}
            />
          )}
          {has("trakt") ? null : (
            <Pick icon={kindIcon("trakt")} name="Trakt" onClick={() => add("trakt", { name: pageText("Watching on Trakt") }, false)} />
          )}
          <Pick icon={kindIcon("media")} name={pageText("Anything playing")} onClick={() => add("media", { name: pageText("Anything playing") }, false)} />
        </div>
      </div>
    </Card>
  );
}
