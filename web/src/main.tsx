import { render } from "preact";

import { App } from "./app";
import "./styles.css";

// The first paint already has the user's colours: the theme is kept in local storage too.
try {
  document.documentElement.dataset.theme = localStorage.getItem("theme") || "midnight";
} catch {
  // Without local storage the default colours show until the settings arrive.
}

// The browser's own context menu only where text can be edited.
document.addEventListener("contextmenu", (event) => {
  const target = event.target;
  if (target instanceof Element && target.closest("input, textarea")) return;
  event.preventDefault();
});

render(<App />, document.getElementById("root")!);
