/** The file formats the page imports and exports, by their extensions, in the menus' order. */
export const TRACK_FORMATS = ['gpx', 'fit'] as const;
export type FileFormat = (typeof TRACK_FORMATS)[number];
export type TrackFormat = FileFormat | 'unknown';
export type BatchFormat = TrackFormat | 'mixed';

export function formatOfPath(path: string): TrackFormat {
  const lower = path.toLowerCase();
  return TRACK_FORMATS.find((format) => lower.endsWith(`.${format}`)) ?? 'unknown';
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

/** The name without its track-file extension, in any letter case; any other name as it is. */
export function withoutTrackExtension(name: string): string {
  const format = formatOfPath(name);
  return format === 'unknown' ? name : name.slice(0, name.length - format.length - 1);
}
