// A drop-down picker: a button that opens a list of options drawn above the page, with a search
// box when there are many options, groups, hints and full keyboard use.

import type { ComponentChildren, JSX } from "preact";
import { createPortal } from "preact/compat";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

import { pageText } from "../i18n";
import { Icon } from "../icons";
import { keyOf } from "../keys";
import { useField } from "./card";
import { useUniqueId } from "./unique-id";

export interface SelectOption {
  value: string;
  label: string;
  group?: string;
  hint?: string;
  icon?: ComponentChildren;
}

interface Placement {
  left: number;
  width: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
}

const searchAbove = 10;

// Where the list goes for a button at `box` in a window of `width` × `height`: below when there
// is room (220 px, or at least as much as above), else above.
export function placeList(box: { left: number; top: number; bottom: number; width: number }, width: number, height: number): Placement {
  const listWidth = Math.max(box.width, 200);
  const left = Math.min(box.left, width - listWidth - 8);
  const below = height - box.bottom - 12;
  const above = box.top - 50;
  if (below >= 220 || below >= above) {
    return { left, width: listWidth, top: box.bottom + 4, maxHeight: Math.min(340, below) };
  }
  return { left, width: listWidth, bottom: height - box.top + 4, maxHeight: Math.min(340, above) };
}

export function filterOptions(options: SelectOption[], search: string): SelectOption[] {
  const wanted = search.trim().toLowerCase();
  if (!wanted) return options;
  return options.filter((option) => `${option.label} ${option.group ?? ""}`.toLowerCase().includes(wanted));
}

// Whether the web view tells a combobox that is not marked read-only as editable, as if it took
// typing, which a picker does not: WebKitGTK does (marked, it tells it read-only: nothing to
// type). Chromium (the Windows window) tells no picker editable and would take the mark for a
// choice that cannot be changed, so the mark is for WebKit's view alone.
function toldEditable(): boolean {
  return typeof window !== "undefined" && !!window.webkit?.messageHandlers;
}

// The picker is a combobox: the focus stays on its button (or, with a search box, on the box)
// while the list is open, and that element names the active option, so a screen reader reads
// each option as the arrows move. Its name is the field's label, or `label` outside a field.
export function Select({
  value,
  options,
  onChange,
  placeholder,
  class: extra,
  label,
}: {
  value: string;
  options: SelectOption[];
  onChange: (value: string) => void;
  placeholder?: string;
  class?: string;
  label?: string;
}) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [active, setActive] = useState(0);
  const [place, setPlace] = useState<Placement | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const searchBox = useRef<HTMLInputElement>(null);
  const listId = useUniqueId();
  const ownId = useUniqueId();
  const field = useField();

  const chosen = options.find((option) => option.value === value);
  const shown = filterOptions(options, search);
  const withSearch = options.length > searchAbove;
  const optionId = (index: number) => `${listId}-${index}`;
  const activeId = open && shown.length ? optionId(Math.min(active, shown.length - 1)) : undefined;
  const name = field ? { "aria-labelledby": field.labelId } : { "aria-label": label };

  const openList = () => {
    setSearch("");
    setActive(Math.max(0, options.findIndex((option) => option.value === value)));
    setOpen(true);
  };
  const close = (focusButton: boolean) => {
    setOpen(false);
    if (focusButton) button.current?.focus();
  };
  const pick = (option: SelectOption | undefined) => {
    if (!option) return;
    close(true);
    onChange(option.value);
  };

  const reposition = () => {
    if (!button.current) return;
    const box = button.current.getBoundingClientRect();
    setPlace(placeList(box, window.innerWidth, window.innerHeight));
  };

  useLayoutEffect(() => {
    if (!open) return;
    reposition();
    if (withSearch) searchBox.current?.focus();
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const outside = (event: Event) => {
      const target = event.target as Node | null;
      if (target && (button.current?.contains(target) || list.current?.contains(target))) return;
      setOpen(false);
    };
    const scrolled = (event: Event) => {
      const target = event.target as Node | null;
      if (target && target !== document && list.current?.contains(target)) return;
      reposition();
    };
    document.addEventListener("mousedown", outside, true);
    // The focus put elsewhere by any other way than the list's keys closes it too.
    document.addEventListener("focusin", outside, true);
    window.addEventListener("resize", reposition);
    document.addEventListener("scroll", scrolled, true);
    return () => {
      document.removeEventListener("mousedown", outside, true);
      document.removeEventListener("focusin", outside, true);
      window.removeEventListener("resize", reposition);
      document.removeEventListener("scroll", scrolled, true);
    };
  }, [open]);

  // The active row stays in view.
  useEffect(() => {
    if (!open) return;
    list.current?.querySelector(".select-option.active")?.scrollIntoView({ block: "nearest" });
  }, [open, active, search]);

  // The keys of the open list, on whichever element has the focus (the button or the box).
  const listKey = (event: JSX.TargetedKeyboardEvent<HTMLElement>) => {
    const last = shown.length - 1;
    const key = keyOf(event);
    switch (key) {
      case "Escape":
        event.preventDefault();
        event.stopPropagation();
        close(true);
        break;
      case "ArrowDown":
        event.preventDefault();
        setActive((index) => Math.min(index + 1, last));
        break;
      case "ArrowUp":
        event.preventDefault();
        setActive((index) => Math.max(index - 1, 0));
        break;
      case "Home":
      case "End":
        if (withSearch) break;
        event.preventDefault();
        setActive(key === "Home" ? 0 : Math.max(last, 0));
        break;
      case "Enter":
        event.preventDefault();
        pick(shown[Math.min(active, last)]);
        break;
      case " ":
        if (withSearch) break;
        event.preventDefault();
        pick(shown[Math.min(active, last)]);
        break;
      case "Tab":
        // The list lives at the end of the document: Tab goes on from the picker's button to
        // the control after it (Shift+Tab to the one before).
        close(true);
        break;
    }
  };

  const onButtonKey = (event: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
    if (open) {
      listKey(event);
      return;
    }
    if (["ArrowDown", "ArrowUp", "Enter", " "].includes(keyOf(event))) {
      event.preventDefault();
      openList();
    }
  };

  // Rows in option order, those of one group under its heading.
  const row = (option: SelectOption, index: number) => {
    const isChosen = option.value === value;
    return (
      <div
        key={`option-${option.value}`}
        id={optionId(index)}
        role="option"
        aria-selected={isChosen ? "true" : "false"}
        class={index === active ? "select-option active" : "select-option"}
        onMouseEnter={() => setActive(index)}
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => pick(option)}
      >
        {option.icon ? <div class="select-icon">{option.icon}</div> : null}
        <div class="select-text">
          <div class="select-label">{option.label}</div>
          {option.hint ? <div class="select-hint">{option.hint}</div> : null}
        </div>
        {isChosen ? <Icon name="check" size={16} class="select-check" /> : null}
      </div>
    );
  };
  const rows: ComponentChildren[] = [];
  for (let index = 0; index < shown.length; ) {
    const group = shown[index].group ?? "";
    const start = index;
    while (index < shown.length && (shown[index].group ?? "") === group) index += 1;
    const members = shown.slice(start, index).map((option, offset) => row(option, start + offset));
    if (!group) {
      rows.push(...members);
      continue;
    }
    const headingId = `${listId}-group-${start}`;
    rows.push(
      <div role="group" aria-labelledby={headingId} key={`group-${start}-${group}`}>
        <div class="select-group" id={headingId}>
          {group}
        </div>
        {members}
      </div>,
    );
  }

  const style: Record<string, string> = {};
  if (place) {
    style.left = `${place.left}px`;
    style.width = `${place.width}px`;
    style.maxHeight = `${place.maxHeight}px`;
    if (place.top !== undefined) style.top = `${place.top}px`;
    if (place.bottom !== undefined) style.bottom = `${place.bottom}px`;
  }

  return (
    <>
      <button
        type="button"
        ref={button}
        id={field?.controlId ?? ownId}
        class={extra ? `select ${extra}` : "select"}
        role="combobox"
        aria-haspopup="listbox"
        aria-readonly={toldEditable() ? "true" : undefined}
        aria-expanded={open ? "true" : "false"}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={withSearch ? undefined : activeId}
        aria-describedby={field?.hintId}
        {...name}
        onClick={() => (open ? close(false) : openList())}
        onKeyDown={onButtonKey}
      >
        {chosen?.icon ? <div class="select-icon">{chosen.icon}</div> : null}
        <div class={chosen ? "select-value" : "select-value muted"}>{chosen ? chosen.label : placeholder || pageText("Pick one…")}</div>
        <Icon name="chevron" size={16} class="select-chevron" />
      </button>
      {open
        ? createPortal(
            <div ref={list} class={place?.bottom !== undefined ? "select-list up" : "select-list"} style={style}>
              {withSearch ? (
                <input
                  ref={searchBox}
                  class="select-search"
                  type="search"
                  role="combobox"
                  aria-expanded="true"
                  aria-controls={listId}
                  aria-autocomplete="list"
                  aria-activedescendant={activeId}
                  {...name}
                  placeholder={pageText("Search")}
                  value={search}
                  onInput={(event) => {
                    setSearch(event.currentTarget.value);
                    setActive(0);
                  }}
                  onKeyDown={listKey}
                />
              ) : null}
              <div role="listbox" id={listId} class="select-options" {...name}>
                {shown.length ? rows : <div class="select-empty">{pageText("Nothing matches")}</div>}
              </div>
            </div>,
            document.body,
          )
        : null}
    </>
  );
}
