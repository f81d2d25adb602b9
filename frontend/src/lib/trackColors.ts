import { perChannel } from './channels';

/** One colour per channel, shared by the channel bar and the charts. */
export const channelColors = perChannel((c) => c.color);

/** The colour ramp that the map line takes for each channel. */
export const gradientPalettes = perChannel((c) => c.palette);

/** The lines of the merge preview on the map. */
export const mergeOverlayColors = {
  primary: '#3b82f6',
  secondary: '#f97316',
  merged: '#22c55e',
} as const;

/** The two tracks of the merge comparison charts. */
export const comparisonColors = {
  primary: '#3b82f6',
  secondary: '#f97316',
} as const;
