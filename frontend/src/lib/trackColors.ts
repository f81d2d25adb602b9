import type { GradientChannel } from '@/stores/useViewStore';
import type { TrackViewPoint } from './trackViewPoints';

/** The point fields that can colour the line. */
export type ChannelField = keyof Pick<TrackViewPoint, 'elevation' | 'heartRate' | 'power' | 'cadence' | 'speed' | 'temperature'>;

/** The point field that each channel reads: the map's line, its channel bar and the charts. */
export const channelFields: Readonly<Record<GradientChannel, ChannelField>> = {
  elevation: 'elevation',
  heart_rate: 'heartRate',
  power: 'power',
  cadence: 'cadence',
  speed: 'speed',
  temperature: 'temperature',
};

/** One colour per channel, shared by the channel bar and the charts. */
export const channelColors: Readonly<Record<GradientChannel, string>> = {
  elevation: '#3b82f6',
  heart_rate: '#ef4444',
  power: '#eab308',
  cadence: '#3b82f6',
  speed: '#22c55e',
  temperature: '#f97316',
};

export interface PaletteStop {
  position: number;
  color: string;
}

/** The three stops of the colour ramp that the map line takes for each channel. */
export const gradientPalettes: Readonly<Record<GradientChannel, readonly PaletteStop[]>> = {
  elevation: stops('#2563eb', '#f59e0b', '#ef4444'),
  heart_rate: stops('#22c55e', '#f59e0b', '#ef4444'),
  power: stops('#3b82f6', '#eab308', '#ef4444'),
  cadence: stops('#22c55e', '#3b82f6', '#7c3aed'),
  speed: stops('#22c55e', '#f59e0b', '#ef4444'),
  temperature: stops('#3b82f6', '#f97316', '#ef4444'),
};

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

function stops(low: string, middle: string, high: string): readonly PaletteStop[] {
  return [
    { position: 0, color: low },
    { position: 0.5, color: middle },
    { position: 1, color: high },
  ];
}
