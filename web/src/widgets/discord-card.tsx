// How Discord draws an activity on a profile, for the live state and for previews, in Discord's
// own dark colours whatever the page's theme.

import { useEffect, useState } from "preact/hooks";

import { expandTemplate, sampleValues } from "../fill-ins";
import { pageText } from "../i18n";
import type { Activity, Status } from "../types";
import { usablePicture, useFailedPicture } from "./thumb";

export const activityTypes: Record<string, number> = { playing: 0, listening: 2, watching: 3, competing: 5 };

const typeTexts: Record<number, string> = {
  0: "Playing {name}",
  2: "Listening to {name}",
  3: "Watching {name}",
  5: "Competing in {name}",
};

// 754 -> "12:34", 65 -> "01:05", 3725 -> "1:02:05".
export function formatClock(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = String(Math.floor((whole % 3600) / 60)).padStart(2, "0");
  const rest = String(whole % 60).padStart(2, "0");
  return hours > 0 ? `${hours}:${minutes}:${rest}` : `${minutes}:${rest}`;
}

// The activity a status makes with these fill-in values; a fresh preview has run 12:34.
export function previewActivity(status: Status, values: Record<string, string> = sampleValues, now = Date.now() / 1000): Activity {
  const x = (text: string) => expandTemplate(text ?? "", values);
  const activity: Activity = {
    type: activityTypes[status.kind] ?? 0,
    assets: {
      large_image: x(status.largeImage),
      large_text: x(status.largeText),
      small_image: x(status.smallImage),
      small_text: x(status.smallText),
    },
    buttons: status.buttons
      .filter((button) => button.label.trim() !== "")
      .map((button) => ({ label: button.label, url: x(button.url) })),
  };
  const name = x(status.title);
  const details = x(status.details);
  const state = x(status.state);
  if (name) activity.name = name;
  if (details) activity.details = details;
  if (state) activity.state = state;
  if (status.timer) {
    const start = Math.floor(now) - 754;
    activity.timestamps = status.length > 0 ? { start, end: start + status.length } : { start };
  }
  return activity;
}

// A web picture that turns into a blank square when it fails to load; the failure is forgotten
// when the address changes.
export function SafeImage({ src, class: className, tooltip }: { src: string; class: string; tooltip?: string }) {
  const [failed, fail] = useFailedPicture(src);
  if (failed) {
    return <div class={`${className} blank`} title={pageText("This picture doesn't load")} />;
  }
  return <img class={className} src={src} alt="" title={tooltip || undefined} referrerpolicy="no-referrer" onError={fail} />;
}

function partyText(activity: Activity): string {
  const size = activity.party?.size;
  return size && size.length >= 2 ? pageText("({size} of {max})", { size: size[0], max: size[1] }) : "";
}

function stateLineOf(activity: Activity): string {
  return [activity.state, partyText(activity)].filter(Boolean).join(" ");
}

// What the card says in words, without its clock (which moves every second): for a control
// that shows the card, as its description.
export function activityWords(activity: Activity, app?: string): string {
  const name = activity.name || app || pageText("your app");
  return [pageText(typeTexts[activity.type ?? 0] ?? typeTexts[0], { name }), activity.details, stateLineOf(activity)]
    .filter(Boolean)
    .join(" · ");
}

function useSecondTicks(on: boolean): number {
  const [now, setNow] = useState(() => Date.now() / 1000);
  useEffect(() => {
    if (!on) return;
    setNow(Date.now() / 1000);
    const timer = window.setInterval(() => setNow(Date.now() / 1000), 1000);
    return () => window.clearInterval(timer);
  }, [on]);
  return on ? now : Date.now() / 1000;
}

export function DiscordCard({
  activity,
  app,
  live,
  empty,
}: {
  activity: Activity | null | undefined;
  app?: string;
  live?: boolean;
  empty?: string;
}) {
  const start = activity?.timestamps?.start;
  const now = useSecondTicks(start !== undefined);
  if (!activity) {
    return (
      <div class="discord-card empty">
        <p>{empty || pageText("Nothing showing on your profile")}</p>
      </div>
    );
  }
  const name = activity.name || app || pageText("your app");
  const large = activity.assets?.large_image ?? "";
  const small = activity.assets?.small_image ?? "";
  const end = activity.timestamps?.end;
  const stateLine = stateLineOf(activity);

  let time = null;
  if (start !== undefined && end !== undefined && end > start) {
    const percent = Math.min(100, ((now - start) / (end - start)) * 100);
    time = (
      <div class="dc-progress">
        <div class="dc-track">
          <div class="dc-fill" style={{ width: `${Math.max(0, percent)}%` }} />
        </div>
        <div class="dc-time">
          {formatClock(Math.min(now, end) - start)} / {formatClock(end - start)}
        </div>
      </div>
    );
  } else if (start !== undefined) {
    time = <div class="dc-time">{pageText("{time} elapsed", { time: formatClock(now - start) })}</div>;
  }

  return (
    <div class={live ? "discord-card live" : "discord-card"}>
      <div class="dc-head">
        {live ? <div class="dc-live-dot" /> : null}
        <div class="dc-type">{pageText(typeTexts[activity.type ?? 0] ?? typeTexts[0], { name })}</div>
      </div>
      <div class="dc-body">
        <div class="dc-pictures">
          {usablePicture(large) ? (
            <SafeImage src={large} class="dc-large" tooltip={activity.assets?.large_text} />
          ) : (
            <div class="dc-large blank" />
          )}
          {usablePicture(small) ? (
            <SafeImage src={small} class="dc-small" tooltip={activity.assets?.small_text} />
          ) : null}
        </div>
        <div class="dc-lines">
          <div class="dc-details">{activity.details || name}</div>
          {stateLine ? <div class="dc-state">{stateLine}</div> : null}
          {time}
        </div>
      </div>
      {activity.buttons?.length ? (
        <div class="dc-buttons">
          {activity.buttons.map((button, index) => (
            <div class="dc-button" key={index}>
              {button.label}
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}
