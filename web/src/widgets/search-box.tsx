// The search field above a list: a magnifier and a text box named "Search".

import { pageText } from "../i18n";
import { Icon } from "../icons";

export function SearchBox({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  return (
    <div class="search-box">
      <Icon name="search" size={16} />
      <input
        type="search"
        aria-label={pageText("Search")}
        placeholder={pageText("Search")}
        value={value}
        onInput={(event) => onChange(event.currentTarget.value)}
      />
    </div>
  );
}
