// Reads get_track_data replies off the page's thread: the page hands over each reply's parts as
// they arrive and then its outcome; the worker answers with the points' columns, transferred.
import { TrackPartsDesk, type TrackPartsRequest, type TrackPartsResponse } from './trackPartsMessages';

interface WorkerScope {
  onmessage: ((event: MessageEvent<TrackPartsRequest>) => void) | null;
  postMessage(message: TrackPartsResponse, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;
const desk = new TrackPartsDesk();

scope.onmessage = ({ data }) => {
  const answer = desk.take(data);
  if (answer) scope.postMessage(answer.response, answer.transfer);
};
