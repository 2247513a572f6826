// A line that tells a screen reader its text the moment it comes, and stays the description of
// the control it is about, for whoever comes back to that control later. The line is a polite
// live region, always in the page (a region drawn together with its text is not heard
// everywhere). WebKitGTK makes no description out of a live region, so the control's
// aria-describedby names `id`: a plain copy of the text, out of sight and out of the reading
// order, which only serves as the description.

import type { ComponentChildren } from "preact";

export function ToldLine({
  id,
  class: extra,
  text,
  children,
}: {
  // the id the control's aria-describedby names
  id: string;
  class?: string;
  // what the control is described by: the line's text, or "" while it says nothing
  text: string;
  // the line as it is drawn
  children?: ComponentChildren;
}) {
  return (
    <>
      <div class={extra} role="status">
        {children}
      </div>
      <div id={id} hidden>
        {text}
      </div>
    </>
  );
}
