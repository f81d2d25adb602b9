import L from 'leaflet';
import { PAINTED_SUFFIX, mark as setMark, markAfterPaint, measureSince, now } from '@/lib/marks';
import type { ColorTable } from './lineColors';
import { simplifyLine } from './simplifyLine';
import type { TrackGeometry } from './trackGeometry';

/** Pixels between kept points: what lies closer cannot be seen apart. */
const TOLERANCE_PIXELS = 1;
/** Pieces shorter than this many pixels take one colour: a gradient over them cannot be seen. */
const MIN_GRADIENT_PIXELS = 3;
/** Segments per path: the canvas strokes a path the slower, the more segments it holds. */
const SEGMENTS_PER_PATH = 16;
/**
 * The line canvases are drawn and redrawn by the processor: with thousands of short strokes per
 * redraw, a canvas kept on the graphics unit is many times slower wherever that unit is emulated.
 */
const CONTEXT_OPTIONS: CanvasRenderingContext2DSettings = { willReadFrequently: true };

/** The line coloured point by point: each piece a gradient between its two points' colours. */
export interface GradientStroke {
  kind: 'gradient';
  geometry: TrackGeometry;
  colors: Uint8Array;
  table: ColorTable;
  width: number;
}

/** A stretch of a line, from point `from` to point `to`, in one colour. */
export interface SolidStroke {
  kind: 'solid';
  geometry: TrackGeometry;
  from: number;
  to: number;
  color: string;
  width: number;
  opacity: number;
  dash?: readonly number[];
}

export type LineStroke = GradientStroke | SolidStroke;

export interface LineCanvasOptions extends L.RendererOptions {
  /**
   * A name for the performance timeline: `name` measures each drawing, `name-painted` marks the
   * paint that shows it.
   */
  drawMark?: string;
  className?: string;
}

interface DrawArea {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
  scale: number;
  originX: number;
  originY: number;
}

/**
 * A canvas of its own in a pane, holding long lines drawn from typed arrays: simplified once per
 * zoom, culled to the view, redrawn after every move and zoom. The map library's renderer base
 * moves and scales it with the map during pans and zoom animations.
 */
export class LineCanvasLayer extends L.Renderer {
  declare options: LineCanvasOptions;
  declare private _container: HTMLCanvasElement;
  declare private _ctx: CanvasRenderingContext2D | null;
  declare private _bounds: L.Bounds;
  declare private _strokes: readonly LineStroke[];
  declare private _simplified: WeakMap<LineStroke, Map<number, Uint32Array>>;
  declare private _drawn: string;
  declare private _scratchCanvas: HTMLCanvasElement | undefined;
  declare private _held: boolean;
  declare private _missed: boolean;

  constructor(options: LineCanvasOptions = {}) {
    super(options);
    this._strokes = [];
    this._simplified = new WeakMap();
    this._drawn = '';
    this._held = false;
    this._missed = false;
  }

  /**
   * Held, the canvas is not drawn again, whatever moves the map or the strokes: what it shows is
   * about to be replaced, and a long line costs a large part of a second to draw. Let go, it draws
   * once whatever it missed.
   */
  setHeld(held: boolean): this {
    if (this._held === held) return this;
    this._held = held;
    if (!held && this._missed) {
      this._missed = false;
      this._drawn = '';
      this._draw();
    }
    return this;
  }

  /** Replaces what the canvas shows, drawn at once when the layer is on a map. */
  setStrokes(strokes: readonly LineStroke[]): this {
    this._strokes = strokes;
    this._drawn = '';
    if (this._map && this._ctx) this._draw();
    return this;
  }

  getCanvas(): HTMLCanvasElement | undefined {
    return this._container;
  }

  // The renderer base's hooks: it calls these on add, removal, moves and zooms.

  _initContainer(): void {
    const canvas = document.createElement('canvas');
    canvas.style.pointerEvents = 'none';
    if (this.options.className) canvas.className = this.options.className;
    this._container = canvas;
    this._ctx = canvas.getContext('2d', CONTEXT_OPTIONS);
  }

  _destroyContainer(): void {
    L.DomUtil.remove(this._container);
    this._ctx = null;
    this._drawn = '';
  }

  _update(): void {
    const map = this._map as L.Map & { _animatingZoom?: boolean };
    if (map._animatingZoom && this._bounds) return;
    (L.Renderer.prototype as unknown as { _update: () => void })._update.call(this);
    this._draw();
  }

  _updatePaths(): void {}

  private _draw(): void {
    const ctx = this._ctx;
    const map = this._map;
    if (!ctx || !map) return;
    if (this._held) {
      this._missed = true;
      return;
    }
    const b = this._bounds;
    const canvas = this._container;
    L.DomUtil.setPosition(canvas, b.min!);
    const zoom = map.getZoom();
    const key = `${b.min!.x},${b.min!.y},${b.max!.x},${b.max!.y},${zoom}`;
    if (key === this._drawn) return;
    this._drawn = key;
    const mark = this.options.drawMark;
    const started = now();

    const size = b.getSize();
    const ratio = L.Browser.retina ? 2 : 1;
    canvas.width = ratio * size.x;
    canvas.height = ratio * size.y;
    canvas.style.width = `${size.x}px`;
    canvas.style.height = `${size.y}px`;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);

    // Canvas coordinates are pixels at this zoom minus the drawn area's top left corner.
    const origin = map.getPixelOrigin();
    const area: DrawArea = {
      minX: 0,
      minY: 0,
      maxX: size.x,
      maxY: size.y,
      scale: map.options.crs!.scale(zoom),
      originX: origin.x + b.min!.x,
      originY: origin.y + b.min!.y,
    };
    let vertices = 0;
    for (const stroke of this._strokes) {
      const kept = this._keptPoints(stroke, zoom, area.scale);
      vertices += kept.length;
      if (stroke.kind === 'gradient') drawGradient(ctx, stroke, kept, area);
      else drawSolid(ctx, stroke, kept, area, () => this._scratch(canvas.width, canvas.height, ratio));
    }
    if (mark) {
      setMark(mark, { vertices }, true);
      measureSince(mark, started);
      markAfterPaint(mark + PAINTED_SUFFIX, { vertices });
    }
  }

  /** A cleared canvas of the same size, drawn in the same coordinates. */
  private _scratch(width: number, height: number, ratio: number): CanvasRenderingContext2D | null {
    this._scratchCanvas ??= document.createElement('canvas');
    const canvas = this._scratchCanvas;
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d', CONTEXT_OPTIONS);
    ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
    return ctx;
  }

  private _keptPoints(stroke: LineStroke, zoom: number, scale: number): Uint32Array {
    let byZoom = this._simplified.get(stroke);
    if (!byZoom) {
      byZoom = new Map();
      this._simplified.set(stroke, byZoom);
    }
    let kept = byZoom.get(zoom);
    if (!kept) {
      const g = stroke.geometry;
      kept =
        stroke.kind === 'gradient'
          ? simplifyLine(g.x, g.y, scale, TOLERANCE_PIXELS, stroke.colors)
          : simplifyLine(g.x, g.y, scale, TOLERANCE_PIXELS, undefined, stroke.from, stroke.to);
      byZoom.set(zoom, kept);
    }
    return kept;
  }
}

function outside(area: DrawArea, margin: number, ax: number, ay: number, bx: number, by: number): boolean {
  return (
    (ax < area.minX - margin && bx < area.minX - margin) ||
    (ax > area.maxX + margin && bx > area.maxX + margin) ||
    (ay < area.minY - margin && by < area.minY - margin) ||
    (ay > area.maxY + margin && by > area.maxY + margin)
  );
}

function drawGradient(ctx: CanvasRenderingContext2D, stroke: GradientStroke, kept: Uint32Array, area: DrawArea): void {
  if (kept.length < 2) return;
  const { geometry: g, colors, table, width } = stroke;
  ctx.lineWidth = width;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.setLineDash([]);
  ctx.globalAlpha = 1;
  // Runs of one colour go out as one path: with opaque round caps and joins that looks the same
  // as stroking each piece, in the same order, so crossings show the later piece on top.
  let runColor = -1;
  let runLength = 0;
  const flush = () => {
    if (runColor >= 0) {
      ctx.strokeStyle = table.css[runColor];
      ctx.stroke();
      runColor = -1;
    }
  };
  let a = kept[0];
  let ax = g.x[a] * area.scale - area.originX;
  let ay = g.y[a] * area.scale - area.originY;
  for (let j = 1; j < kept.length; j++) {
    const b = kept[j];
    const bx = g.x[b] * area.scale - area.originX;
    const by = g.y[b] * area.scale - area.originY;
    if (!outside(area, width, ax, ay, bx, by)) {
      const ca = colors[a];
      const cb = colors[b];
      const dx = bx - ax;
      const dy = by - ay;
      if (ca !== cb && dx * dx + dy * dy >= MIN_GRADIENT_PIXELS * MIN_GRADIENT_PIXELS) {
        flush();
        const gradient = ctx.createLinearGradient(ax, ay, bx, by);
        gradient.addColorStop(0, table.css[ca]);
        gradient.addColorStop(1, table.css[cb]);
        ctx.strokeStyle = gradient;
        ctx.beginPath();
        ctx.moveTo(ax, ay);
        ctx.lineTo(bx, by);
        ctx.stroke();
      } else {
        const color = ca === cb ? ca : (ca + cb + 1) >> 1;
        if (color !== runColor || runLength >= SEGMENTS_PER_PATH) {
          flush();
          runColor = color;
          runLength = 0;
          ctx.beginPath();
          ctx.moveTo(ax, ay);
        }
        ctx.lineTo(bx, by);
        runLength++;
      }
    } else {
      flush();
    }
    a = b;
    ax = bx;
    ay = by;
  }
  flush();
}

function drawSolid(
  ctx: CanvasRenderingContext2D,
  stroke: SolidStroke,
  kept: Uint32Array,
  area: DrawArea,
  scratch: () => CanvasRenderingContext2D | null,
): void {
  if (kept.length < 2) return;
  // A line that is not opaque is drawn opaque on a scratch canvas and laid on with its opacity,
  // so that the short paths it is drawn in never darken where they meet.
  const target = stroke.opacity < 1 ? scratch() : ctx;
  if (!target) return;
  const g = stroke.geometry;
  target.lineWidth = stroke.width;
  target.lineCap = 'round';
  target.lineJoin = 'round';
  target.setLineDash(stroke.dash ? [...stroke.dash] : []);
  target.strokeStyle = stroke.color;
  let along = 0;
  let segments = 0;
  let open = false;
  const flush = () => {
    if (open) target.stroke();
    open = false;
    segments = 0;
  };
  let ax = g.x[kept[0]] * area.scale - area.originX;
  let ay = g.y[kept[0]] * area.scale - area.originY;
  for (let j = 1; j < kept.length; j++) {
    const bx = g.x[kept[j]] * area.scale - area.originX;
    const by = g.y[kept[j]] * area.scale - area.originY;
    if (outside(area, stroke.width, ax, ay, bx, by)) {
      flush();
    } else {
      if (!open || segments >= SEGMENTS_PER_PATH) {
        flush();
        target.lineDashOffset = along;
        target.beginPath();
        target.moveTo(ax, ay);
        open = true;
      }
      target.lineTo(bx, by);
      segments++;
    }
    along += Math.hypot(bx - ax, by - ay);
    ax = bx;
    ay = by;
  }
  flush();
  if (target !== ctx) {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = stroke.opacity;
    ctx.drawImage(target.canvas, 0, 0);
    ctx.restore();
  }
}
