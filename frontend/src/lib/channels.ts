// The six data channels a track point may hold, each stated once: its wire name (the point's
// field, the summary's flag after "has_", the map's choice of colouring), how the page shows it
// and the colours it draws it in. Every list, label and conversion of channels the page needs is
// derived from this table; its order is the one the map's channel bar and the charts stand in.
export interface PaletteStop {
  position: number;
  color: string;
}

/** Kilometres per hour in a metre per second: the wire's speeds are in metres per second. */
export const KMH_PER_MPS = 3.6;

interface ChannelRow {
  /** The wire's name. */
  channel: string;
  /** The name the chart's card and its test ids carry. */
  chartKey: string;
  /** The unit the page shows the channel in, and the factor from the wire's unit to it. */
  unit: string;
  scale: number;
  /** Decimals of a figure as the charts and the map's tooltip write it. */
  decimals: number;
  /** The channel's colour on the channel bar and in its chart. */
  color: string;
  /** The three stops of the ramp that the map's line takes when this channel colours it. */
  palette: readonly PaletteStop[];
  /** Its label in the map's hover tooltip, the same in every language; left out there without one. */
  hoverLabel?: string;
  /** Its short name in the merge preview bar; shown as the wire names it without one. */
  shortName?: string;
  /** Its place in the grid of channels of the track's metadata, from 0. */
  factsPlace: number;
}

const rows = [
  {
    channel: 'elevation',
    chartKey: 'elevation',
    unit: 'm',
    scale: 1,
    decimals: 0,
    color: '#3b82f6',
    palette: stops('#2563eb', '#f59e0b', '#ef4444'),
    hoverLabel: 'Elev',
    shortName: 'Elev',
    factsPlace: 3,
  },
  {
    channel: 'heart_rate',
    chartKey: 'heartRate',
    unit: 'bpm',
    scale: 1,
    decimals: 0,
    color: '#ef4444',
    palette: stops('#22c55e', '#f59e0b', '#ef4444'),
    hoverLabel: 'HR',
    shortName: 'HR',
    factsPlace: 0,
  },
  {
    channel: 'power',
    chartKey: 'power',
    unit: 'W',
    scale: 1,
    decimals: 0,
    color: '#eab308',
    palette: stops('#3b82f6', '#eab308', '#ef4444'),
    hoverLabel: 'Power',
    shortName: 'Pwr',
    factsPlace: 1,
  },
  {
    channel: 'cadence',
    chartKey: 'cadence',
    unit: 'rpm',
    scale: 1,
    decimals: 0,
    color: '#3b82f6',
    palette: stops('#22c55e', '#3b82f6', '#7c3aed'),
    hoverLabel: 'Cad',
    shortName: 'Cad',
    factsPlace: 2,
  },
  {
    channel: 'speed',
    chartKey: 'speed',
    unit: 'km/h',
    scale: KMH_PER_MPS,
    decimals: 1,
    color: '#22c55e',
    palette: stops('#22c55e', '#f59e0b', '#ef4444'),
    hoverLabel: 'Speed',
    shortName: 'Spd',
    factsPlace: 5,
  },
  {
    channel: 'temperature',
    chartKey: 'temperature',
    unit: '°C',
    scale: 1,
    decimals: 0,
    color: '#f97316',
    palette: stops('#3b82f6', '#f97316', '#ef4444'),
    factsPlace: 4,
  },
] as const satisfies readonly ChannelRow[];

/** A channel by its wire name. */
export type Channel = (typeof rows)[number]['channel'];
export type ChartKey = (typeof rows)[number]['chartKey'];

export interface ChannelSpec extends ChannelRow {
  channel: Channel;
  chartKey: ChartKey;
  /** The summary's flag that tells whether the track holds the channel. */
  flag: `has_${Channel}`;
  titleKey: `charts.${Channel}`;
}

export const CHANNELS: readonly ChannelSpec[] = rows.map((row) => ({
  ...row,
  flag: `has_${row.channel}` as const,
  titleKey: `charts.${row.channel}` as const,
}));

/** The channels by their wire names, in the table's order. */
export const CHANNEL_NAMES: readonly Channel[] = CHANNELS.map((c) => c.channel);

const byName = new Map<Channel, ChannelSpec>(CHANNELS.map((c) => [c.channel, c]));

export function channelSpec(channel: Channel): ChannelSpec {
  return byName.get(channel)!;
}

/** One value per channel, read from its row. */
export function perChannel<T>(value: (spec: ChannelSpec) => T): Readonly<Record<Channel, T>> {
  return Object.fromEntries(CHANNELS.map((c) => [c.channel, value(c)])) as Record<Channel, T>;
}

/** Whether a name from the wire is one of the channels'. */
export function isChannel(name: string): name is Channel {
  return byName.has(name as Channel);
}

function stops(low: string, middle: string, high: string): readonly PaletteStop[] {
  return [
    { position: 0, color: low },
    { position: 0.5, color: middle },
    { position: 1, color: high },
  ];
}
