// Follow list: the rules the engine checks from top to bottom, with their switches, live drag
// reordering, filters, the add panel and each rule's editor.

import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

import { restoreReadyMade } from "../backend";
import { focusWhenShown, selectWhenShown, within } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { keyOf } from "../keys";
import { kindIcon, kindLabel, moveRule, moveRuleOnto, ruleKinds, rulePasses, ruleSummary, switchedRule } from "../rules";
import { useNewestSettings } from "../newest-settings";
import type { PageProps, Rule, Status } from "../types";
import { useContextMenu } from "../widgets/context-menu";
import { IconButton } from "../widgets/icon-button";
import { NoteLine, useNote } from "../widgets/note-line";
import { SearchBox } from "../widgets/search-box";
import { Select } from "../widgets/select";
import { Thumb } from "../widgets/thumb";
import { Toggle } from "../widgets/toggle";
import { useUniqueId } from "../widgets/unique-id";
import { AddRulePanel } from "./add-rule-panel";
import { RuleEditor, withRule } from "./rule-editor";

// How far the pointer must travel with the button down before a press becomes a drag.
const dragThreshold = 5;

interface Drag {
  id: string;
  x: number;
  y: number;
  started: boolean;
  // the row the pointer was last over, so that a row counts once each time it is entered
  over: string;
}

export function FollowPage({ settings, shown, save, setSettings, go, focus }: PageProps) {
  const [openId, setOpenId] = useState<string | null>(() =>
    focus && settings.rules.some((rule) => rule.id === focus) ? focus : null,
  );
  const [search, setSearch] = useState("");
  const [kind, setKind] = useState("all");
  const [adding, setAdding] = useState(false);
  const [dragging, setDragging] = useState<string | null>(null);
  // How restoring went: a confirmation, told politely, or a failure, told at once.
  const [note, setNote] = useNote();
  const [failure, setFailure] = useState("");
  const restored = (text: string, failed: boolean) => {
    setFailure(failed ? text : "");
    setNote(failed ? "" : text);
  };
  const menu = useContextMenu();
  const addButton = useRef<HTMLButtonElement>(null);
  const listId = useUniqueId();

  // Drag steps follow each other faster than the page draws: each moves the rules the one
  // before left.
  const newest = useNewestSettings(settings, save);

  const setRules = (rules: Rule[]) => void newest.save({ ...newest.settings(), rules });
  const move = (from: number, to: number) => {
    const rules = moveRule(newest.settings().rules, from, to);
    if (rules) setRules(rules);
  };
  // A row that reaches the top or the bottom turns the button pressed off: the focus goes on to
  // its other one.
  const moveBy = (id: string, step: number) => {
    const from = newest.settings().rules.findIndex((rule) => rule.id === id);
    if (from < 0) return;
    move(from, from + step);
    const to = from + step;
    const end = step < 0 ? to === 0 : to === newest.settings().rules.length - 1;
    if (end) focusWhenShown(() => within("rule", id, `[data-move="${step < 0 ? "down" : "up"}"]`));
  };
  const moveTo = (id: string, to: number) => move(newest.settings().rules.findIndex((rule) => rule.id === id), to);
  const switchRule = (id: string, on: boolean) =>
    setRules(switchedRule(newest.settings().rules, id, on));
  const editRule = (edited: Rule) => {
    if (!newest.settings().rules.some((rule) => rule.id === edited.id)) return;
    void newest.save(withRule(newest.settings(), edited));
  };
  // The focus goes on to the next row shown (the one before for the last), or to "Add" when
  // none is left.
  const removeRule = (id: string) => {
    const shownIds = newest.settings().rules.filter((rule) => rulePasses(rule, kind, search)).map((rule) => rule.id);
    const at = shownIds.indexOf(id);
    const neighbour = at >= 0 ? (shownIds[at + 1] ?? shownIds[at - 1]) : undefined;
    setRules(newest.settings().rules.filter((rule) => rule.id !== id));
    if (openId === id) setOpenId(null);
    focusWhenShown(() => {
      if (within("rule", id)) return null;
      return (neighbour ? within("rule", neighbour, ".rule-open") : null) ?? addButton.current;
    });
  };
  const add = (rule: Rule, status?: Status) => {
    const stored = newest.settings();
    void newest.save({
      ...stored,
      rules: [rule, ...stored.rules],
      statuses: status ? [status, ...stored.statuses] : stored.statuses,
    });
    setOpenId(rule.id);
    setAdding(false);
    // The new rule's name is the page's own: typing replaces it.
    selectWhenShown(() => within("rule", rule.id, '.rule-editor [data-focus="name"]'));
  };
  const closePanel = () => {
    setAdding(false);
    focusWhenShown(() => (document.querySelector(".add-panel") ? null : addButton.current));
  };

  const filtering = search !== "" || kind !== "all";

  // Dragging: the held rule is found by its id at every step, and moved to where the row under
  // the pointer stands in the list as it is then, with one save per step.
  const drag = useRef<Drag | null>(null);
  const justDragged = useRef(false);
  const startDrag = (event: JSX.TargetedPointerEvent<HTMLElement>, rule: Rule) => {
    if (event.button !== 0 || filtering || openId === rule.id) return;
    drag.current = { id: rule.id, x: event.clientX, y: event.clientY, started: false, over: rule.id };
  };
  useEffect(() => {
    const moved = (event: PointerEvent) => {
      const held = drag.current;
      if (!held) return;
      if (!held.started) {
        if (Math.hypot(event.clientX - held.x, event.clientY - held.y) < dragThreshold) return;
        held.started = true;
        setDragging(held.id);
      }
      const row = document.elementFromPoint(event.clientX, event.clientY)?.closest<HTMLElement>(".rule-row");
      const over = row?.dataset.rule;
      if (over === undefined || over === held.over) return;
      held.over = over;
      if (over === held.id) return;
      const rules = moveRuleOnto(newest.settings().rules, held.id, over);
      if (rules) setRules(rules);
    };
    const ended = () => {
      const held = drag.current;
      drag.current = null;
      if (!held?.started) return;
      setDragging(null);
      // The click that ends a drag does not open the editor.
      justDragged.current = true;
      window.setTimeout(() => {
        justDragged.current = false;
      }, 0);
    };
    window.addEventListener("pointermove", moved);
    window.addEventListener("pointerup", ended);
    window.addEventListener("pointercancel", ended);
    window.addEventListener("blur", ended);
    return () => {
      window.removeEventListener("pointermove", moved);
      window.removeEventListener("pointerup", ended);
      window.removeEventListener("pointercancel", ended);
      window.removeEventListener("blur", ended);
    };
  }, []);

  const rules = settings.rules;
  const visible = rules.filter((rule) => rulePasses(rule, kind, search));
  const kindOptions = [
    { value: "all", label: pageText("Everything") },
    ...ruleKinds.map((entry) => ({ value: entry.kind, label: pageText(entry.label), icon: <Icon name={entry.icon} size={16} /> })),
  ];

  const row = (rule: Rule) => {
    const index = rules.findIndex((entry) => entry.id === rule.id);
    const first = index === 0;
    const last = index === rules.length - 1;
    const open = openId === rule.id;
    const live = !!shown?.rule && shown.rule === rule.id;
    const linked = rule.status ? settings.statuses.find((status) => status.id === rule.status) : undefined;
    const name = rule.name || kindLabel(rule.kind);
    let summary = ruleSummary(rule);
    if (rule.status) summary += ` → ${linked ? linked.name : pageText("missing status")}`;
    const toggleEditor = () => setOpenId(open ? null : rule.id);
    // Named by the rule alone; the badge and the summary describe it.
    const liveId = `${listId}-${index}-live`;
    const summaryId = `${listId}-${index}-summary`;
    const classes = ["rule-row", rule.on ? "" : "off", live ? "live" : "", open ? "open" : "", dragging === rule.id ? "dragging" : ""];

    return (
      <div class={classes.filter(Boolean).join(" ")} key={rule.id} data-rule={rule.id} onDragStart={(event) => event.preventDefault()}>
        <div
          class="rule-head"
          {...menu(() => [
              { label: pageText(open ? "Close" : "Edit"), icon: open ? "close" : "edit", onClick: toggleEditor },
              { label: pageText(rule.on ? "Turn off" : "Turn on"), icon: "power", onClick: () => switchRule(rule.id, !rule.on) },
              ...(rule.status
                ? [{ label: pageText("Edit its status"), icon: "status" as const, onClick: () => go("statuses", rule.status) }]
                : []),
              "-",
              { label: pageText("Move to top"), icon: "up", disabled: first, onClick: () => moveTo(rule.id, 0) },
              {
                label: pageText("Move to bottom"),
                icon: "down",
                disabled: last,
                onClick: () => moveTo(rule.id, newest.settings().rules.length - 1),
              },
              "-",
              {
                label: pageText("Remove from list"),
                icon: "trash",
                danger: true,
                confirm: pageText("Click again to remove"),
                onClick: () => removeRule(rule.id),
              },
            ])}
        >
          <button
            type="button"
            class="rule-open"
            aria-expanded={open ? "true" : "false"}
            aria-label={name}
            aria-describedby={live ? `${liveId} ${summaryId}` : summaryId}
            onPointerDown={(event) => startDrag(event, rule)}
            onClick={() => {
              if (!justDragged.current) toggleEditor();
            }}
          >
            {filtering ? null : (
              <div class="grip">
                <Icon name="grip" size={16} />
              </div>
            )}
            <div class={`rule-kind kind-${rule.kind}`}>
              <Thumb src={linked?.largeImage ?? ""} fallback={kindIcon(rule.kind)} small />
            </div>
            <div class="rule-text">
              <div class="rule-name-line">
                <div class="rule-name">{name}</div>
                {live ? (
                  <div class="badge live" id={liveId}>
                    {pageText("Showing now")}
                  </div>
                ) : null}
              </div>
              <div class="rule-summary muted" id={summaryId}>
                {summary}
              </div>
            </div>
          </button>
          <div class="rule-actions">
            <IconButton
              icon="up"
              data-move="up"
              label={pageText("Move {name} up", { name })}
              title={pageText("Up")}
              disabled={first}
              onClick={() => moveBy(rule.id, -1)}
            />
            <IconButton
              icon="down"
              data-move="down"
              label={pageText("Move {name} down", { name })}
              title={pageText("Down")}
              disabled={last}
              onClick={() => moveBy(rule.id, 1)}
            />
            <Toggle on={rule.on} label={name} onChange={(on) => switchRule(rule.id, on)} />
          </div>
        </div>
        {open ? (
          <RuleEditor settings={settings} rule={rule} onChange={editRule} onDelete={() => removeRule(rule.id)} save={save} go={go} />
        ) : null}
      </div>
    );
  };

  return (
    <div class="follow">
      <h1>{pageText("Follow list")}</h1>
      <p class="lead">
        {pageText(
          "While following, these are checked top to bottom every few seconds and the first one going on shows on Discord. Drag to change the order.",
        )}
      </p>
      {settings.mode !== "follow" ? (
        <p class="follow-off">
          <button type="button" class="link" onClick={() => void newest.save({ ...newest.settings(), mode: "follow" })}>
            {pageText("Turn following on")}
          </button>
        </p>
      ) : null}
      <div class="follow-toolbar">
        <SearchBox value={search} onChange={setSearch} />
        <div class="kind-filter">
          <Select value={kind} options={kindOptions} onChange={setKind} label={pageText("Type")} />
        </div>
        <button type="button" class="button" title={pageText("Adds back ready-made ones you deleted")} onClick={() => void restoreReadyMade(setSettings, restored)}>
          <Icon name="restore" size={16} />
          {pageText("Restore ready-made")}
        </button>
        <button
          type="button"
          ref={addButton}
          class="button primary"
          aria-expanded={adding ? "true" : "false"}
          onClick={() => setAdding(!adding)}
          onKeyDown={(event) => {
            // The panel just opened under the focus still here: Escape closes it from here too.
            if (!adding || event.defaultPrevented || keyOf(event) !== "Escape") return;
            event.preventDefault();
            setAdding(false);
          }}
        >
          <Icon name="plus" size={16} />
          {pageText("Add")}
        </button>
      </div>
      <NoteLine note={note} />
      {failure ? (
        <p class="note" role="alert">
          {failure}
        </p>
      ) : null}
      {adding ? <AddRulePanel settings={settings} onAdd={add} onClose={closePanel} /> : null}
      <div class="rule-list">{visible.map(row)}</div>
      {/* Told as it comes, after a search or a filter that leaves nothing. */}
      <div class="rule-list-status" role="status">
        {visible.length ? null : <p class="muted nothing-here">{pageText("Nothing here.")}</p>}
      </div>
    </div>
  );
}
