// The user's League chat status: the message under their name in friends lists, how they show
// to friends, and messages kept as presets. Sending needs the League client open.

import { useEffect, useState } from "preact/hooks";

import { backend } from "../backend";
import { focusWhenShown } from "../focus";
import { pageText } from "../i18n";
import type { ChatStatus } from "../types";
import { Card } from "../widgets/card";
import { IconButton } from "../widgets/icon-button";
import { Segmented } from "../widgets/segmented";
import { useUniqueId } from "../widgets/unique-id";

const availabilities = [
  { value: "chat", label: "Online" },
  { value: "away", label: "Away" },
  { value: "mobile", label: "Mobile" },
  { value: "offline", label: "Offline" },
];

export function LeagueChatCard({ presets, onPresets }: { presets: string[]; onPresets: (presets: string[]) => void }) {
  // undefined until the client first answers; null while it is not open
  const [reply, setReply] = useState<ChatStatus | null | undefined>(undefined);
  const [message, setMessage] = useState("");
  const [note, setNote] = useState("");
  const inputId = useUniqueId();

  useEffect(() => {
    backend.leagueChatGet().then(
      (got) => {
        setReply(got);
        if (got) setMessage(got.message);
      },
      () => {},
    );
  }, []);

  const send = async (text?: string, availability?: string) => {
    try {
      await backend.leagueChatSet(text, availability);
    } catch (failure) {
      setNote(String(failure));
      return;
    }
    setNote(pageText("Done"));
    backend.leagueChatGet().then(setReply, () => {});
  };

  const closed = !reply;
  const keep = () => {
    if (message.trim() === "" || presets.includes(message)) return;
    onPresets([...presets, message]);
  };
  // The focus goes on to the next preset's delete button (the one before for the last), or to
  // "Save as preset" when none is left.
  const deletePreset = (index: number) => {
    onPresets(presets.filter((_, at) => at !== index));
    const neighbour = index < presets.length - 1 ? index : index - 1;
    focusWhenShown(() => {
      const card = document.querySelector(".league-chat");
      if (!card || card.querySelectorAll(".preset").length !== presets.length - 1) return null;
      return card.querySelectorAll<HTMLElement>(".preset-delete")[neighbour] ?? card.querySelector<HTMLElement>('[data-focus="keep"]');
    });
  };

  return (
    <Card title={pageText("League chat status")} class="league-chat">
      <p class="lead">{pageText("The text under your name in League friends lists, and how you show to friends. Needs the client open.")}</p>
      <div class="chat-input">
        <label class="visually-hidden" for={inputId}>
          {pageText("Status message")}
        </label>
        <input
          id={inputId}
          type="text"
          maxLength={200}
          placeholder={pageText("Status message")}
          value={message}
          onInput={(event) => setMessage(event.currentTarget.value)}
        />
        <button type="button" class="button primary" disabled={closed} onClick={() => void send(message)}>
          {pageText("Set")}
        </button>
        <IconButton icon="bookmark" data-focus="keep" label={pageText("Save as preset")} onClick={keep} />
      </div>
      <Segmented
        small
        label={pageText("How you show to friends")}
        value={reply?.availability ?? ""}
        disabled={closed}
        options={availabilities.map((entry) => ({ value: entry.value, label: pageText(entry.label) }))}
        onChange={(availability) => void send(undefined, availability)}
      />
      {presets.length ? (
        <div class="presets">
          {presets.map((preset, index) => (
            <div class="preset" key={`${index}:${preset}`}>
              <button
                type="button"
                class="preset-text"
                disabled={closed}
                onClick={() => {
                  setMessage(preset);
                  void send(preset);
                }}
              >
                {preset}
              </button>
              <IconButton
                icon="close"
                size={12}
                class="preset-delete"
                label={pageText("Delete “{preset}”", { preset })}
                title={pageText("Delete")}
                onClick={() => deletePreset(index)}
              />
            </div>
          ))}
        </div>
      ) : null}
      {note ? (
        <p class="note" role="status">
          {note}
        </p>
      ) : null}
    </Card>
  );
}
