// Paints the charts' curve bitmaps off the page's thread, into canvases the page handed over:
// the page renders the next charts meanwhile.
import { paintCurve, type CurvePaintedMessage, type CurvePaintMessage } from './curvePaint';

interface WorkerScope {
  onmessage: ((event: MessageEvent<CurvePaintMessage>) => void) | null;
  postMessage(message: CurvePaintedMessage): void;
}

const scope = self as unknown as WorkerScope;
const canvases = new Map<number, OffscreenCanvas>();
let answering = false;
let painted = 0;

scope.onmessage = ({ data }) => {
  if (data.kind === 'adopt') canvases.set(data.id, data.canvas);
  else if (data.kind === 'release') canvases.delete(data.id);
  else {
    const canvas = canvases.get(data.id);
    try {
      if (canvas) paintCurve(canvas, data.picture);
    } finally {
      painted = data.seq;
      // Told in a later task: a canvas's new pixels go to the page once the task that drew them ends.
      if (!answering) {
        answering = true;
        setTimeout(() => {
          answering = false;
          scope.postMessage({ seq: painted });
        }, 0);
      }
    }
  }
};
