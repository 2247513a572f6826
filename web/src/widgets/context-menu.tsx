// Right-click menus. One host around the whole page keeps at most one menu open; a page opens
// one from an element's right-click handler. Items with a confirm text ask for a second click.

import { createContext, type ComponentChildren } from "preact";
import { useCallback, useContext, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

import { Icon, type IconName } from "../icons";

export interface MenuAction {
  label: string;
  icon?: IconName;
  onClick: () => void;
  danger?: boolean;
  confirm?: string;
  disabled?: boolean;
}

export type MenuItem = MenuAction | "-";

type OpenMenu = (event: MouseEvent, items: MenuItem[]) => void;

const MenuContext = createContext<OpenMenu>(() => {});

// The open operation of the host: call it from an oncontextmenu handler.
export function useContextMenu(): OpenMenu {
  return useContext(MenuContext);
}

interface Shown {
  x: number;
  y: number;
  items: MenuItem[];
  serial: number;
}

let opened = 0;

export function ContextMenuHost({ children }: { children: ComponentChildren }) {
  const [menu, setMenu] = useState<Shown | null>(null);
  const open = useCallback<OpenMenu>((event, items) => {
    event.preventDefault();
    event.stopPropagation();
    setMenu({ x: event.clientX, y: event.clientY, items, serial: ++opened });
  }, []);
  return (
    <MenuContext.Provider value={open}>
      {children}
      {menu ? <ContextMenu key={menu.serial} menu={menu} close={() => setMenu(null)} /> : null}
    </MenuContext.Provider>
  );
}

function ContextMenu({ menu, close }: { menu: Shown; close: () => void }) {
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

  useEffect(() => {
    const outside = (event: Event) => {
      if (box.current?.contains(event.target as Node)) return;
      close();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("mousedown", outside, true);
    window.addEventListener("contextmenu", outside, true);
    window.addEventListener("keydown", key, true);
    window.addEventListener("blur", close);
    window.addEventListener("resize", close);
    window.addEventListener("scroll", close, true);
    return () => {
      window.removeEventListener("mousedown", outside, true);
      window.removeEventListener("contextmenu", outside, true);
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("blur", close);
      window.removeEventListener("resize", close);
      window.removeEventListener("scroll", close, true);
    };
  }, []);

  const moveFocus = (event: KeyboardEvent) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const buttons = Array.from(box.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])") ?? []);
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next = event.key === "ArrowDown" ? Math.min(index + 1, buttons.length - 1) : Math.max(index - 1, 0);
    buttons[next]?.focus();
  };

  return (
    <div
      ref={box}
      class="context-menu"
      role="menu"
      style={{ left: `${place.left}px`, top: `${place.top}px` }}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
      onKeyDown={moveFocus}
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
              close();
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
