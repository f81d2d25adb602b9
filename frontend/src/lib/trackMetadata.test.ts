import { formatElevationGain, parseDateTimeLocal, parseShiftSeconds, toDateTimeLocalValue } from './trackMetadata';

describe('toDateTimeLocalValue', () => {
  it('writes the local minute and drops seconds and fractions', () => {
    const local = new Date(2024, 4, 1, 8, 30, 59, 999);
    expect(toDateTimeLocalValue(local.toISOString())).toBe('2024-05-01T08:30');
    expect(toDateTimeLocalValue(new Date(987, 0, 2, 3, 4).toISOString())).toBe('987-01-02T03:04');
  });

  it.each([null, undefined, '', 'not a date'])('gives the empty text for %j', (text) => {
    expect(toDateTimeLocalValue(text)).toBe('');
  });
});

describe('parseDateTimeLocal', () => {
  it('reads the input form in the local zone, with or without seconds', () => {
    expect(parseDateTimeLocal('2024-05-01T08:30')?.getTime()).toBe(new Date(2024, 4, 1, 8, 30).getTime());
    expect(parseDateTimeLocal('2024-05-01T08:30:15.250')?.getTime()).toBe(new Date(2024, 4, 1, 8, 30, 15, 250).getTime());
    const early = parseDateTimeLocal('0099-03-04T05:06');
    expect([early?.getFullYear(), early?.getMonth(), early?.getDate(), early?.getHours(), early?.getMinutes()]).toEqual([99, 2, 4, 5, 6]);
  });

  it.each(['', '2024-05-01', '2024-02-30T10:00', '2024-05-01T24:00', '2024-05-01T08:60', 'May 1 2024 08:30', '2024-05-01T08:30Z'])(
    'refuses %j rather than rolling it into another date',
    (text) => {
      expect(parseDateTimeLocal(text)).toBeNull();
    },
  );
});

describe('parseShiftSeconds and formatElevationGain', () => {
  it.each([
    ['90.7', 90],
    ['-15.5', -15],
    ['+30', 30],
    ['-3600', -3600],
    ['', NaN],
    ['abc', NaN],
  ])('reads the whole number at the start of %j', (text, value) => {
    expect(parseShiftSeconds(text)).toBe(value);
  });

  it.each([
    [undefined, '--'],
    [0, '--'],
    [0.4, '0 m'],
    [211.5, '212 m'],
  ])('writes a climb of %j as %j', (metres, text) => {
    expect(formatElevationGain(metres)).toBe(text);
  });
});
