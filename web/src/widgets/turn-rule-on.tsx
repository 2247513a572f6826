// Why a rule's activity does not show, followed by the link that turns the rule on (and
// following too, with `follow`, where that is also what keeps it from showing). `onTurnedOn`
// hears that the person turned it on.

import { pageText } from "../i18n";
import { switchedRule } from "../rules";
import type { PageProps, Rule, Settings } from "../types";

export function TurnRuleOn({
  text,
  rule,
  follow = false,
  settings,
  save,
  onTurnedOn,
}: {
  text: string;
  rule: Rule;
  follow?: boolean;
  settings: Settings;
  save: PageProps["save"];
  onTurnedOn?: () => void;
}) {
  const turnOn = () => {
    const rules = switchedRule(settings.rules, rule.id, true);
    void save(follow ? { ...settings, mode: "follow", rules } : { ...settings, rules });
    onTurnedOn?.();
  };
  return (
    <>
      {text}{" "}
      <button type="button" class="link" onClick={turnOn}>
        {pageText("Turn it on")}
      </button>
    </>
  );
}
