// Number and text formatting shared by every view. Pure: no DOM.

const kUnits = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatBytes(n: number | null | undefined): string {
  if (!n) return '0 B';
  // Powers of 1024 by comparison, so exact powers never fall a unit short
  // through a rounded logarithm.
  let unit = 0;
  while (unit < kUnits.length - 1 && n >= Math.pow(1024, unit + 1)) unit++;
  const value = n / Math.pow(1024, unit);
  const text = value >= 100 || unit === 0 ? Math.round(value).toString() : value.toFixed(1);
  return `${text} ${kUnits[unit]}`;
}

export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds || 0));
  const days = Math.floor(s / 86400);
  const hours = Math.floor((s % 86400) / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  if (days >= 1) return `${days}d ${hours}h`;
  if (hours >= 1) return `${hours}h ${minutes}m`;
  return `${minutes}m`;
}

// A whole number with the locale's digit grouping (12,345 or 12 345).
export function groupDigits(n: number): string {
  return new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 }).format(n || 0);
}

// The text shown for a failed call: the message of an error object, else the
// rejected value as text. Back-end messages come through unchanged.
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e !== null && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') {
    return (e as { message: string }).message;
  }
  return String(e);
}

// How long ago an RFC 3339 time was, in the largest whole unit: "3 days",
// "5 hours", "under an hour"; "" for a time that does not parse.
export function formatAge(rfc3339: string, now: number): string {
  const then = Date.parse(rfc3339);
  if (Number.isNaN(then)) return '';
  const hours = Math.floor(Math.max(0, now - then) / 3_600_000);
  const plural = (n: number, unit: string): string => `${groupDigits(n)} ${unit}${n === 1 ? '' : 's'}`;
  if (hours >= 24 * 365) return plural(Math.floor(hours / (24 * 365)), 'year');
  if (hours >= 24) return plural(Math.floor(hours / 24), 'day');
  if (hours >= 1) return plural(hours, 'hour');
  return 'under an hour';
}

// A day in the user's own words and order ("3 Jan", "Jan 3"), with its year
// when that is not the year of `now` and its time of day when `time`; "" for a
// time that does not parse. `locale` is for the tests; the page uses the user's.
export function formatDate(rfc3339: string, now: number, options: { time?: boolean; locale?: string } = {}): string {
  const then = new Date(rfc3339);
  if (Number.isNaN(then.getTime())) return '';
  const year = then.getFullYear() === new Date(now).getFullYear() ? {} : { year: 'numeric' as const };
  const time = options.time ? { hour: 'numeric' as const, minute: '2-digit' as const } : {};
  return new Intl.DateTimeFormat(options.locale, { day: 'numeric', month: 'short', ...year, ...time }).format(then);
}
