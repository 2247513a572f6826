import { render } from "preact";

import { App } from "./app";
import { keepFocus } from "./focus";
import { defaultTheme, storedTheme } from "./theme";
import { ContextMenuHost } from "./widgets/context-menu";
import "./styles.css";

// The first paint already has the user's colours: the theme is kept in local storage too.
// Without local storage the default colours show until the settings arrive.
document.documentElement.dataset.theme = storedTheme() || defaultTheme;

// The browser's own context menu only where text can be edited; the page's own menus open from
// their elements.
document.addEventListener("contextmenu", (event) => {
  const target = event.target;
  if (target instanceof Element && target.closest("input, textarea")) return;
  event.preventDefault();
});

keepFocus();

render(
  <ContextMenuHost>
    <App />
  </ContextMenuHost>,
  document.getElementById("root")!,
);
