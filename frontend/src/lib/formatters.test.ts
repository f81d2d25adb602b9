import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { formatDate, formatDistance, formatDuration, shortenPath } from './formatters';

describe('formatDuration', () => {
  it.each<[number | null, string]>([
    [0, '00:00'],
    [59.4, '00:59'],
    [59.5, '01:00'],
    [754, '12:34'],
    [3599.5, '01:00:00'],
    [3661, '01:01:01'],
    [360000, '100:00:00'],
    [null, '--'],
    [Number.NaN, '--'],
  ])('%s s gives %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it('uses the given fallback', () => {
    expect(formatDuration(null, '')).toBe('');
  });
});

describe('formatDistance', () => {
  it.each<[number | null, string, string]>([
    [0, 'en', '0 m'],
    [999.4, 'en', '999 m'],
    [999.6, 'en', '1000 m'],
    [999.6, 'de', '1000 m'],
    [1000, 'en', '1.0 km'],
    [1000, 'de', '1,0 km'],
    [12345.6, 'en', '12.3 km'],
    [1234567, 'en', '1,234.6 km'],
    [1234567, 'de', '1.234,6 km'],
    [null, 'en', '--'],
  ])('%s m in %s gives %s', (metres, locale, text) => {
    expect(formatDistance(metres, '--', locale)).toBe(text);
  });

  it('falls back to English number rules for a locale it cannot read', () => {
    expect(formatDistance(1500, '--', 'not a locale!')).toBe('1.5 km');
  });

  it('uses the given fallback', () => {
    expect(formatDistance(null, '')).toBe('');
  });
});

describe('formatDate', () => {
  const savedTz = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'Europe/Berlin';
  });
  afterAll(() => {
    process.env.TZ = savedTz;
  });

  it.each<[string, boolean, string]>([
    ['en', false, 'Mar 7, 2024'],
    ['en', true, 'Mar 7, 2024, 07:05 PM'],
    ['de', false, '7. März 2024'],
    ['de', true, '7. März 2024, 19:05'],
    ['fr', true, '7 mars 2024, 19:05'],
    ['es', false, '7 mar 2024'],
  ])('in %s (time %s), in the local time zone', (locale, includeTime, text) => {
    expect(formatDate('2024-03-07T18:05:09.25+00:00', { locale, includeTime })).toBe(text);
  });

  it.each<[string | null | undefined, string]>([
    ['', '--'],
    [null, '--'],
    [undefined, '--'],
    ['not a date', 'not a date'],
    ['Track 2', 'Track 2'],
    ['2024-13-45T99:99:00+00:00', '2024-13-45T99:99:00+00:00'],
  ])('%j gives %j', (text, result) => {
    expect(formatDate(text)).toBe(result);
  });

  it('uses the given fallback', () => {
    expect(formatDate('', { fallback: '' })).toBe('');
  });
});

describe('shortenPath', () => {
  const sixty = '/home/user/tracks/' + 'a'.repeat(60 - 18 - 4) + '.gpx';
  const longName = 'n'.repeat(66) + '.gpx';

  it.each<[string, string | null, number | undefined, string]>([
    ['exactly the maximum', sixty, undefined, sixty],
    ['short', '/a/b.gpx', undefined, '/a/b.gpx'],
    ['cut at slashes', '/home/someone/Documents/Rides/2024/Spring/Long Saturday ride.gpx', undefined,
      '.../Documents/Rides/2024/Spring/Long Saturday ride.gpx'],
    ['cut at backslashes', 'C:\\Users\\someone\\Documents\\Rides\\2024\\Spring\\Long Saturday ride.gpx', undefined,
      '.../Documents\\Rides\\2024\\Spring\\Long Saturday ride.gpx'],
    ['mixed separators kept', 'C:\\Users\\someone/Documents\\Rides/ride.gpx', 28, '.../Documents\\Rides/ride.gpx'],
    ['file name alone too long', '/home/user/' + longName, undefined, '.../' + longName],
    ['small maximum', '/x/yy/zzz.fit', 12, '.../zzz.fit'],
    ['missing', null, undefined, '--'],
    ['empty', '', undefined, '--'],
  ])('%s', (_name, path, max, text) => {
    expect(shortenPath(path, max)).toBe(text);
  });

  it('never exceeds the maximum unless the file name alone does', () => {
    const path = 'C:\\' + Array.from({ length: 30 }, (_, i) => `folder${i}`).join('\\') + '\\ride.fit';
    for (const max of [12, 20, 33, 60, 100]) {
      const short = shortenPath(path, max);
      expect(short.startsWith('.../')).toBe(true);
      expect(short.endsWith('ride.fit')).toBe(true);
      expect(short.length).toBeLessThanOrEqual(max);
    }
  });

  it('uses the given fallback', () => {
    expect(shortenPath(undefined, 60, '')).toBe('');
  });
});
