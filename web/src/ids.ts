// Ids of what the page makes: statuses and rules.

// prefix-<milliseconds in base 36><up to four random base-36 digits>
export function makeId(prefix: string): string {
  return `${prefix}-${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;
}
