import type { PartReading } from './trackPartsReader';

/** From the page to a track data worker: one part of a reply, with its place among the parts. */
export interface TrackPartMessage {
  index: number;
  bytes: ArrayBuffer;
}

/** From the worker: the part read (trackPartsReader's readPart). */
export interface TrackPartReadMessage {
  index: number;
  reading: PartReading;
}
