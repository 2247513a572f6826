// Where the keyboard focus goes when the control that had it goes away or is replaced. An action
// names the control where the person's work goes on (the new item, the neighbouring row, the
// button that took the pressed one's place); it gets the focus as soon as it is drawn. When a
// control of the page loses the focus with nothing asked for (it was removed, or turned
// disabled), the focus goes back to it if it is still there (a row moved in its list), else to
// the page's heading: never to nothing, from where Tab would start over at the window's top.

export type Finder = () => HTMLElement | null;

interface Request {
  find: Finder;
  // Only when the focus has gone to nothing: a place to land, not a move.
  ifLost: boolean;
  // Selects the text of the field that takes the focus, so that typing replaces it.
  select: boolean;
  until: number;
}

// How long an action's target may take to appear (it may wait for the back end's reply).
const targetWait = 10_000;

let request: Request | null = null;
// The page's control that last had the focus; none once the person put it elsewhere (the
// sidebar, a menu or dialog, a click on nothing).
let last: HTMLElement | null = null;
// Set while the focus is moved from here, so that it is not taken for the person's own move.
let moving = false;
let started = false;
let expiry: number | undefined;

// Whether the element can take the focus now: in the document, enabled, drawn and not inert.
function canFocus(element: Element | null | undefined): element is HTMLElement {
  if (!(element instanceof HTMLElement) || !element.isConnected) return false;
  if ((element as HTMLButtonElement).disabled) return false;
  if (element.closest("[inert]")) return false;
  return element.getClientRects().length > 0;
}

function focusLost(): boolean {
  const active = document.activeElement;
  return !active || active === document.body || !canFocus(active);
}

function give(element: HTMLElement): void {
  moving = true;
  try {
    element.focus();
  } finally {
    moving = false;
  }
}

// The heading of the page shown, made able to take the focus (from the page's code only).
export function pageHeading(): HTMLElement | null {
  const heading = document.querySelector<HTMLElement>(".main .page h1");
  if (heading && !heading.hasAttribute("tabindex")) heading.tabIndex = -1;
  return heading;
}

// Puts the focus on the page's heading when nothing has it and no action's target is still to
// come: where the person starts when the window opens, or is shown again with the focus on
// nothing.
export function focusHeadingIfLost(): void {
  keepFocus();
  if ((request && Date.now() <= request.until) || !focusLost()) return;
  const heading = pageHeading();
  if (canFocus(heading)) give(heading);
}

function check(): void {
  if (request && Date.now() > request.until) request = null;
  const lost = focusLost();
  if (request && (lost || !request.ifLost)) {
    const target = request.find();
    if (canFocus(target)) {
      const select = request.select;
      request = null;
      give(target);
      if (select && target instanceof HTMLInputElement) target.select();
      return;
    }
  }
  if (!lost || !last) return;
  if (canFocus(last)) {
    give(last);
    return;
  }
  // An action's target is still to come: it takes the focus when it is drawn.
  if (request) return;
  const heading = pageHeading();
  if (heading) give(heading);
}

function ask(find: Finder, ifLost: boolean, wait: number, select = false): void {
  keepFocus();
  request = { find, ifLost, select, until: Date.now() + wait };
  // Checked again when the wait is over, so that the heading takes the focus then if the target
  // never came.
  window.clearTimeout(expiry);
  expiry = window.setTimeout(check, wait + 1);
  // After the render the action causes (renders are queued as microtasks, before this).
  window.setTimeout(check, 0);
}

// Puts the focus on what `find` gives as soon as it gives a control that can take it.
export function focusWhenShown(find: Finder, wait = targetWait): void {
  ask(find, false, wait);
}

// The same for a text field that holds a name the page made up ("New status"): its text is
// selected once it has the focus, so that the person's own name replaces it.
export function selectWhenShown(find: Finder, wait = targetWait): void {
  ask(find, false, wait, true);
}

// The same, but only when the focus goes to nothing with the next drawing (the control that had
// it went away): a place to land, not a move.
export function focusIfLost(find: Finder, wait = 1000): void {
  ask(find, true, wait);
}

// Watches the document from now on (once; every request starts it too).
export function keepFocus(): void {
  if (started || typeof document === "undefined") return;
  started = true;
  document.addEventListener(
    "focusin",
    (event) => {
      const target = event.target instanceof HTMLElement ? event.target : null;
      last = target && target.closest(".main") ? target : null;
      // The person (or the page's own widget) moved the focus: an action's target that has not
      // come yet would now take it away from there.
      if (!moving && request && !request.ifLost) request = null;
    },
    true,
  );
  // Where a pointer puts the focus is the person's own choice, also nowhere.
  document.addEventListener(
    "pointerdown",
    () => {
      last = null;
      request = null;
    },
    true,
  );
  new MutationObserver(check).observe(document.body, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ["disabled", "inert", "hidden", "class"],
  });
}

// The element with the data attribute `name` = `value`, or the element of `selector` under it.
export function within(name: string, value: string, selector = ""): HTMLElement | null {
  const holder = `[data-${name}="${CSS.escape(value)}"]`;
  return document.querySelector<HTMLElement>(selector ? `${holder} ${selector}` : holder);
}
