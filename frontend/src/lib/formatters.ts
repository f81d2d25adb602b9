// Display texts shared by the file list, the stats bar and the metadata popover. Callers pass the
// code of the current interface language as the locale, so numbers and dates follow the language
// the user picked rather than the machine's settings.

const DEFAULT_FALLBACK = '--';
const DEFAULT_LOCALE = 'en';

const pad2 = (n: number) => String(n).padStart(2, '0');

export function formatDuration(seconds: number | null | undefined, fallback = DEFAULT_FALLBACK): string {
  if (seconds == null || !Number.isFinite(seconds)) return fallback;
  const total = Math.round(seconds);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = total % 60;
  return hours > 0 ? `${pad2(hours)}:${pad2(minutes)}:${pad2(rest)}` : `${pad2(minutes)}:${pad2(rest)}`;
}

// Building a number or date format is far dearer than using one, and a list redraws every row.
const numberFormats = new Map<string, Intl.NumberFormat>();
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function cached<F>(cache: Map<string, F>, key: string, make: () => F): F {
  let f = cache.get(key);
  if (f === undefined) {
    f = make();
    cache.set(key, f);
  }
  return f;
}

function kilometreFormat(locale: string): Intl.NumberFormat {
  const make = (l: string) => new Intl.NumberFormat(l, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  try {
    return cached(numberFormats, locale, () => make(locale));
  } catch {
    return cached(numberFormats, DEFAULT_LOCALE, () => make(DEFAULT_LOCALE));
  }
}

export function formatDistance(
  metres: number | null | undefined,
  fallback = DEFAULT_FALLBACK,
  locale = DEFAULT_LOCALE,
): string {
  if (metres == null || !Number.isFinite(metres)) return fallback;
  // The unit is chosen before rounding: 999.6 m stays in metres.
  if (metres < 1000) return `${Math.round(metres)} m`;
  return `${kilometreFormat(locale).format(metres / 1000)} km`;
}

export interface FormatDateOptions {
  fallback?: string;
  includeTime?: boolean;
  locale?: string;
}

// Only the native side's own form is read as a date. The engine's lenient parser would turn
// arbitrary words with a number in them into some date.
const RFC3339_LIKE = /^\d{4}-\d{2}-\d{2}(?:[Tt ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:[Zz]|[+-]\d{2}:\d{2})?)?$/;

export function formatDate(text: string | null | undefined, options: FormatDateOptions = {}): string {
  const { fallback = DEFAULT_FALLBACK, includeTime = true, locale = DEFAULT_LOCALE } = options;
  if (!text) return fallback;
  try {
    if (!RFC3339_LIKE.test(text)) return text;
    const date = new Date(text);
    if (Number.isNaN(date.getTime())) return text;
    const format = cached(dateFormats, `${locale}|${includeTime}`, () =>
      new Intl.DateTimeFormat(locale, {
        year: 'numeric',
        month: 'short',
        day: 'numeric',
        ...(includeTime ? { hour: '2-digit', minute: '2-digit' } : {}),
      }),
    );
    return format.format(date);
  } catch {
    return text;
  }
}

const charCount = (s: string) => Array.from(s).length;

export function shortenPath(
  path: string | null | undefined,
  maxLength = 60,
  fallback = DEFAULT_FALLBACK,
): string {
  if (!path) return fallback;
  if (charCount(path) <= maxLength) return path;
  // Segments at even positions, each followed by its separator at the next odd position.
  const pieces = path.split(/([/\\])/);
  let tail = pieces[pieces.length - 1];
  for (let i = pieces.length - 3; i >= 0; i -= 2) {
    const longer = pieces[i] + pieces[i + 1] + tail;
    if (charCount(longer) + 4 > maxLength) break;
    tail = longer;
  }
  return `.../${tail}`;
}
