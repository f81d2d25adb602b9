export type TrackFormat = 'gpx' | 'fit' | 'unknown';
export type BatchFormat = TrackFormat | 'mixed';

export function formatOfPath(path: string): TrackFormat {
  const lower = path.toLowerCase();
  if (lower.endsWith('.gpx')) return 'gpx';
  if (lower.endsWith('.fit')) return 'fit';
  return 'unknown';
}

export function formatOfPaths(paths: readonly string[]): BatchFormat {
  if (paths.length === 0) return 'unknown';
  const formats = new Set(paths.map(formatOfPath));
  if (formats.has('unknown')) return 'unknown';
  if (formats.size > 1) return 'mixed';
  return formats.values().next().value as TrackFormat;
}

/** The dropped paths worth sending to the importer, in the order they were dropped. */
export function trackFilePaths(paths: readonly string[]): string[] {
  return paths.filter((p) => formatOfPath(p) !== 'unknown');
}
