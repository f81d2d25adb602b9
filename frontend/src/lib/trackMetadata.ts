// Texts and readers shared by the stats bar, the metadata popover and the sidebar.
import type { TFunction } from 'i18next';
import type { TrackSummary } from '@/lib/nativeCommands';
import { activityTypeKey } from '@/translations';

export const activityTypes = [
  'Ride',
  'Run',
  'Hike',
  'Walk',
  'Virtual Ride',
  'E-Bike Ride',
  'Swim',
  'Ski',
  'Other',
] as const;

export type ActivityType = (typeof activityTypes)[number];

export function isActivityType(value: string | null | undefined): value is ActivityType {
  return value != null && (activityTypes as readonly string[]).includes(value);
}

/** A file may carry any type text; only the known ones have a label of their own. */
export function activityTypeLabel(t: TFunction, value: string | null | undefined): string {
  if (!isActivityType(value)) return t('stats.unknown');
  return t(activityTypeKey(value));
}

/**
 * When the track starts, as the sidebar and the header show it: the time the track states for
 * itself (a file's own time, or the one last entered in the header), else its first point's.
 * Setting the start moves no point, so the first point's time alone would never show it.
 */
export function trackStartTime(summary: Pick<TrackSummary, 'own_start_time' | 'start_time'>): string | null {
  return summary.own_start_time ?? summary.start_time;
}

/** A name to show for a track or a file: its own when it has something to read, else `untitled`. */
export function nameOrUntitled(name: string | null | undefined, untitled: string): string {
  return name != null && name.trim() !== '' ? name : untitled;
}

export function formatElevationGain(metres: number | null | undefined): string {
  if (metres == null || !Number.isFinite(metres) || metres === 0) return '--';
  return `${Math.round(metres)} m`;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The value a datetime-local input shows for an instant, in the web view's time zone, to the minute. */
export function toDateTimeLocalValue(text: string | null | undefined): string {
  if (!text) return '';
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return '';
  return (
    `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}` +
    `T${pad2(date.getHours())}:${pad2(date.getMinutes())}`
  );
}

const LOCAL_DATE_TIME = /^(\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?$/;

/**
 * Reads a datetime-local text as an instant in the local time zone. Only the input's own form is
 * accepted, and a day or time that does not exist (February 30th, 25:00) is refused rather than
 * rolled over into another date.
 */
export function parseDateTimeLocal(text: string): Date | null {
  const m = LOCAL_DATE_TIME.exec(text.trim());
  if (m === null) return null;
  const [year, month, day, hours, minutes] = m.slice(1, 6).map(Number);
  const seconds = m[6] === undefined ? 0 : Number(m[6]);
  const millis = m[7] === undefined ? 0 : Number(m[7].padEnd(3, '0'));
  // setFullYear, since the constructor takes the years 0 to 99 for 1900 to 1999.
  const date = new Date(2000, 0, 1, hours, minutes, seconds, millis);
  date.setFullYear(year, month - 1, day);
  if (
    Number.isNaN(date.getTime()) ||
    date.getFullYear() !== year ||
    date.getMonth() !== month - 1 ||
    date.getDate() !== day ||
    hours > 23 ||
    minutes > 59 ||
    seconds > 59
  ) {
    return null;
  }
  return date;
}

/** The whole number at the start of the text, the way an integer prefix is read; NaN without one. */
export function parseShiftSeconds(text: string): number {
  return Number.parseInt(text, 10);
}
