import { formatOfPath, formatOfPaths, trackFilePaths } from './trackFormat';

describe('formatOfPath', () => {
  it.each([
    ['/rides/a.gpx', 'gpx'],
    ['C:\\rides\\A.GPX', 'gpx'],
    ['/rides/b.Fit', 'fit'],
    ['/rides/track.gpx.bak', 'unknown'],
    ['/rides/gpx', 'unknown'],
    ['/rides/notes.txt', 'unknown'],
    ['/rides/folder', 'unknown'],
    ['', 'unknown'],
  ])('%s is %s', (path, format) => {
    expect(formatOfPath(path)).toBe(format);
  });
});

describe('formatOfPaths', () => {
  it.each([
    [[], 'unknown'],
    [['a.gpx', 'b.GPX'], 'gpx'],
    [['a.fit'], 'fit'],
    [['A.GPX', 'b.Fit'], 'mixed'],
    [['a.gpx', 'b.fit', 'c.txt'], 'unknown'],
  ])('%j is %s', (paths, format) => {
    expect(formatOfPaths(paths)).toBe(format);
  });
});

describe('trackFilePaths', () => {
  it('keeps GPX and FIT paths in any letter case, in drop order', () => {
    expect(
      trackFilePaths(['/d/b.Fit', '/d/notes.txt', '/d/folder', '/d/A.GPX', '/d/track.gpx.bak', '/d/x.fit']),
    ).toEqual(['/d/b.Fit', '/d/A.GPX', '/d/x.fit']);
    expect(trackFilePaths(['/d/notes.txt', '/d/folder'])).toEqual([]);
  });
});
