// Right-click menus. One host around the whole page keeps at most one menu open; an element
// opens one with the handlers of `useContextMenu`: a right-click opens it at the pointer, the
// Menu key or Shift+F10 at the element. Items with a confirm text ask for a second click. A menu
// is named after its element, and closes when the focus leaves it (Tab and Shift+Tab go on from
// the element).

import { createContext, type ComponentChildren, type JSX } from "preact";
import { useCallback, useContext, useLayoutEffect, useRef, useState } from "preact/hooks";

import { Icon, type IconName } from "../icons";
import { keyOf } from "../keys";

export interface MenuAction {
  label: string;
  icon?: IconName;
  onClick: () => void;
  danger?: boolean;
  confirm?: string;
  disabled?: boolean;
}

export type MenuItem = MenuAction | "-";

type OpenMenu = (event: MouseEvent | KeyboardEvent, items: MenuItem[]) => void;

const MenuContext = createContext<OpenMenu>(() => {});

export interface MenuHandlers {
  onContextMenu: (event: JSX.TargetedMouseEvent<HTMLElement>) => void;
  onKeyDown: (event: JSX.TargetedKeyboardEvent<HTMLElement>) => void;
}

// The keys that open an element's menu from the keyboard.
export function isMenuKey(event: KeyboardEvent): boolean {
  const key = keyOf(event);
  return key === "ContextMenu" || (event.shiftKey && key === "F10");
}

// Handlers to spread on an element whose menu holds `items` (asked for when it opens).
export function useContextMenu(): (items: () => MenuItem[]) => MenuHandlers {
  const open = useContext(MenuContext);
  return (items) => ({
    onContextMenu: (event) => open(event, items()),
    onKeyDown: (event) => {
      if (isMenuKey(event)) open(event, items());
    },
  });
}

type Closing = "command" | "escape" | "tab" | "away";

interface Shown {
  x: number;
  y: number;
  items: MenuItem[];
  serial: number;
  // the element the focus goes back to after a command or Escape
  anchor: HTMLElement | null;
  // the name of the element the menu is for
  name: string;
  // where every box around the opening element stood scrolled when the menu opened
  scrolled: Map<EventTarget, string>;
}

let opened = 0;

const focusable = "button, a[href], input, textarea, select, [tabindex]";

function scrollPlace(target: EventTarget): string {
  if (target instanceof Element) return `${target.scrollLeft},${target.scrollTop}`;
  return `${window.scrollX},${window.scrollY}`;
}

// The element's name as a screen reader has it from its label, else its first line of text.
function elementName(element: HTMLElement | null): string {
  if (!element) return "";
  const label = element.getAttribute("aria-label")?.trim();
  if (label) return label;
  const labelledBy = (element.getAttribute("aria-labelledby") ?? "")
    .split(/\s+/)
    .map((id) => (id ? document.getElementById(id)?.textContent?.trim() : ""))
    .filter(Boolean)
    .join(" ");
  if (labelledBy) return labelledBy;
  const text = element.innerText ?? element.textContent ?? "";
  return (
    text
      .split("\n")
      .map((line) => line.trim())
      .find(Boolean) ?? ""
  );
}

function scrollPlaces(from: Element): Map<EventTarget, string> {
  const places = new Map<EventTarget, string>([[document, scrollPlace(document)]]);
  for (let element: Element | null = from; element; element = element.parentElement) places.set(element, scrollPlace(element));
  return places;
}

export function ContextMenuHost({ children }: { children: ComponentChildren }) {
  const [menu, setMenu] = useState<Shown | null>(null);
  const open = useCallback<OpenMenu>((event, items) => {
    event.preventDefault();
    event.stopPropagation();
    const holder = event.currentTarget instanceof HTMLElement ? event.currentTarget : null;
    const target = event.target instanceof Element ? event.target : holder;
    const inner = target?.closest<HTMLElement>(focusable);
    const anchor = inner && holder?.contains(inner) ? inner : holder;
    let x = 0;
    let y = 0;
    // From the keyboard (or a menu event the browser made for it, which has no pointer place)
    // the menu opens at the element.
    if (event instanceof MouseEvent && (event.clientX !== 0 || event.clientY !== 0)) {
      x = event.clientX;
      y = event.clientY;
    } else if (anchor) {
      const box = anchor.getBoundingClientRect();
      x = box.left + Math.min(16, box.width / 2);
      y = box.top + Math.min(box.height, 24);
    }
    setMenu({ x, y, items, serial: ++opened, anchor, name: elementName(holder) || elementName(anchor), scrolled: scrollPlaces(target ?? document.body) });
  }, []);
  const current = useRef<Shown | null>(null);
  current.current = menu;
  const close = useCallback((how: Closing) => {
    const shown = current.current;
    current.current = null;
    setMenu(null);
    if (how !== "away" && shown?.anchor?.isConnected) shown.anchor.focus();
  }, []);
  return (
    <MenuContext.Provider value={open}>
      {children}
      {menu ? <ContextMenu key={menu.serial} menu={menu} close={close} /> : null}
    </MenuContext.Provider>
  );
}

function ContextMenu({ menu, close }: { menu: Shown; close: (how: Closing) => void }) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: menu.x, top: menu.y });
  const [armed, setArmed] = useState<number | null>(null);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    setPlace({
      left: Math.max(0, Math.min(menu.x, window.innerWidth - element.offsetWidth - 8)),
      top: Math.max(0, Math.min(menu.y, window.innerHeight - element.offsetHeight - 8)),
    });
    element.querySelector<HTMLButtonElement>("button:not([disabled])")?.focus();
  }, []);

  // Listening starts with the menu on screen. A scroll event that a scroll from before the
  // opening still brings (they come with the next frame) finds its box where it stood then
  // and leaves the menu open; any other scroll closes it.
  useLayoutEffect(() => {
    const away = () => close("away");
    const outside = (event: Event) => {
      if (box.current?.contains(event.target as Node)) return;
      away();
    };
    const key = (event: KeyboardEvent) => {
      if (keyOf(event) === "Escape") {
        event.preventDefault();
        close("escape");
      }
    };
    // The focus put elsewhere by any other way than the menu's keys (a screen reader's own
    // move) takes the menu away with it.
    const focused = (event: FocusEvent) => {
      if (event.target instanceof Node && !box.current?.contains(event.target)) away();
    };
    const scrolled = (event: Event) => {
      const target = event.target ?? document;
      const before = menu.scrolled.get(target);
      if (before !== undefined && before === scrollPlace(target)) return;
      away();
    };
    window.addEventListener("mousedown", outside, true);
    window.addEventListener("contextmenu", outside, true);
    window.addEventListener("keydown", key, true);
    window.addEventListener("focusin", focused, true);
    window.addEventListener("blur", away);
    window.addEventListener("resize", away);
    window.addEventListener("scroll", scrolled, true);
    return () => {
      window.removeEventListener("mousedown", outside, true);
      window.removeEventListener("contextmenu", outside, true);
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("focusin", focused, true);
      window.removeEventListener("blur", away);
      window.removeEventListener("resize", away);
      window.removeEventListener("scroll", scrolled, true);
    };
  }, []);

  const onKey = (event: KeyboardEvent) => {
    const key = keyOf(event);
    if (key === "Tab") {
      // Back on the element, from where Tab goes on as it would have.
      close("tab");
      return;
    }
    const buttons = Array.from(box.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])") ?? []);
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    let next = -1;
    if (key === "ArrowDown") next = Math.min(index + 1, buttons.length - 1);
    else if (key === "ArrowUp") next = Math.max(index - 1, 0);
    else if (key === "Home") next = 0;
    else if (key === "End") next = buttons.length - 1;
    if (next < 0) return;
    event.preventDefault();
    buttons[next]?.focus();
  };

  return (
    <div
      ref={box}
      class="context-menu"
      role="menu"
      aria-label={menu.name || undefined}
      style={{ left: `${place.left}px`, top: `${place.top}px` }}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
      onKeyDown={onKey}
    >
      {menu.items.map((item, index) => {
        if (item === "-") return <div key={`-${index}`} class="menu-separator" role="separator" />;
        const isArmed = armed === index;
        return (
          <button
            type="button"
            key={`${index}-${item.label}`}
            role="menuitem"
            class={["menu-item", item.danger ? "danger" : "", isArmed ? "armed" : ""].filter(Boolean).join(" ")}
            disabled={item.disabled}
            onClick={() => {
              if (item.confirm && !isArmed) {
                setArmed(index);
                return;
              }
              close("command");
              item.onClick();
            }}
          >
            {item.icon ? <Icon name={item.icon} size={16} /> : null}
            <div class="menu-label">{isArmed ? item.confirm : item.label}</div>
          </button>
        );
      })}
    </div>
  );
}
