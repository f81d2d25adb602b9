// Reads parts of a get_track_data reply off the page's thread: the page hands over each part
// as it arrives, and the worker answers with the part's points as columns, transferred.
import type { TrackPartMessage, TrackPartReadMessage } from './trackPartsMessages';
import { readingBuffers, readPart } from './trackPartsReader';

interface WorkerScope {
  onmessage: ((event: MessageEvent<TrackPartMessage>) => void) | null;
  postMessage(message: TrackPartReadMessage, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = ({ data: { index, bytes } }) => {
  const reading = readPart(new Uint8Array(bytes));
  scope.postMessage({ index, reading }, readingBuffers(reading));
};
