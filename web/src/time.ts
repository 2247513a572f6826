// Times and lengths of time as the page shows and reads them.

export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

// 65 -> "1:05", 7800 -> "2:10:00".
export function formatLength(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = String(whole % 60).padStart(2, "0");
  if (hours > 0) return `${hours}:${String(minutes).padStart(2, "0")}:${rest}`;
  return `${minutes}:${rest}`;
}

// Reads "2h 10min", "45 min", "90" (minutes), "24:00" or "1:02:03" as seconds; "" is 0; null
// when the text is none of these. Only whole numbers are read, and only as many seconds as a
// number holds exactly: more digits than that would reach the back end as a float it refuses.
export function parseLength(text: string): number | null {
  const seconds = readLength(text);
  return seconds === null || Number.isSafeInteger(seconds) ? seconds : null;
}

function readLength(text: string): number | null {
  const clean = text.trim().toLowerCase();
  if (clean === "") return 0;
  const spelled = /^(?:(\d+)\s*h)?\s*(?:(\d+)\s*(?:min|m))?$/.exec(clean);
  if (spelled && (spelled[1] !== undefined || spelled[2] !== undefined)) {
    return (Number(spelled[1] ?? 0) * 60 + Number(spelled[2] ?? 0)) * 60;
  }
  if (/^\d+$/.test(clean)) return Number(clean) * 60;
  const parts = clean.split(":");
  if (parts.length > 3 || !parts.every((part) => /^\d*$/.test(part))) return null;
  return parts.reduce((total, part) => total * 60 + Number(part || 0), 0);
}

// Two-digit hour and minute of a Unix time, in the system's own way of writing them.
export function timeOfDay(seconds: number): string {
  return new Date(seconds * 1000).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
}
