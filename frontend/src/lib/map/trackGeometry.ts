// The positions of a line as flat typed arrays, with bounding boxes over runs of consecutive
// points, so that a pointer move on a track of a million points looks at a few hundred boxes and
// a few dozen points instead of every point object.

/** Points per leaf run, and leaf runs per group. */
const LEAF = 32;
const GROUP = 32;

/** A point's position; null (or a value that is not finite) where it has none. */
export interface LatLon {
  lat: number | null;
  lon: number | null;
}

const MAX_LATITUDE = 85.0511287798;
const DEG = Math.PI / 180;

/**
 * The map's spherical Mercator as a fraction of the world: x and y in 0 … 1, y growing
 * southwards. Multiplied by 256 · 2^zoom it is the map library's pixel position at that zoom.
 */
export function mercatorX(lon: number): number {
  return 0.5 + lon / 360;
}

export function mercatorY(lat: number): number {
  const clamped = Math.max(Math.min(MAX_LATITUDE, lat), -MAX_LATITUDE);
  const s = Math.sin(clamped * DEG);
  return 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
}

/** Axis-aligned boxes, four numbers each: minimum x, minimum y, maximum x, maximum y. */
function emptyBoxes(count: number): Float64Array {
  const boxes = new Float64Array(count * 4);
  for (let b = 0; b < count; b++) {
    boxes[b * 4] = Infinity;
    boxes[b * 4 + 1] = Infinity;
    boxes[b * 4 + 2] = -Infinity;
    boxes[b * 4 + 3] = -Infinity;
  }
  return boxes;
}

function grow(boxes: Float64Array, b: number, x: number, y: number): void {
  const o = b * 4;
  if (x < boxes[o]) boxes[o] = x;
  if (y < boxes[o + 1]) boxes[o + 1] = y;
  if (x > boxes[o + 2]) boxes[o + 2] = x;
  if (y > boxes[o + 3]) boxes[o + 3] = y;
}

/** Squared distance from (x, y) to a box, 0 inside; the same sum order as the point distance. */
function boxDistance(boxes: Float64Array, b: number, x: number, y: number): number {
  const o = b * 4;
  const dx = x < boxes[o] ? boxes[o] - x : x > boxes[o + 2] ? x - boxes[o + 2] : 0;
  const dy = y < boxes[o + 1] ? boxes[o + 1] - y : y > boxes[o + 3] ? y - boxes[o + 3] : 0;
  return dy * dy + dx * dx;
}

function nearBox(boxes: Float64Array, b: number, x: number, y: number, tolerance: number): boolean {
  const o = b * 4;
  return (
    x >= boxes[o] - tolerance &&
    x <= boxes[o + 2] + tolerance &&
    y >= boxes[o + 1] - tolerance &&
    y <= boxes[o + 3] + tolerance
  );
}

function segmentDistanceSquared(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const length = dx * dx + dy * dy;
  let t = length > 0 ? ((px - ax) * dx + (py - ay) * dy) / length : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const ex = ax + t * dx - px;
  const ey = ay + t * dy - py;
  return ex * ex + ey * ey;
}

export class TrackGeometry {
  readonly length: number;
  readonly lat: Float64Array;
  readonly lon: Float64Array;
  /** Mercator fractions of the world (see `mercatorX`). */
  readonly x: Float64Array;
  readonly y: Float64Array;

  // Boxes over leaf runs and groups of leaf runs, in degrees (for the nearest point) and in
  // Mercator (for the band along the line; a leaf's box also holds the first point of the next
  // leaf, so that it covers every piece that starts inside it).
  private readonly leafDegrees: Float64Array;
  private readonly groupDegrees: Float64Array;
  private readonly leafMercator: Float64Array;
  private readonly groupMercator: Float64Array;
  private readonly leafCount: number;
  private readonly groupCount: number;

  /**
   * Indexes points [0, upTo) of `points`; a geometry of a list still being filled takes the rest
   * through index(), in order, before it is used.
   */
  constructor(points: readonly LatLon[], upTo = points.length) {
    const n = points.length;
    this.length = n;
    this.lat = new Float64Array(n);
    this.lon = new Float64Array(n);
    this.x = new Float64Array(n);
    this.y = new Float64Array(n);
    this.leafCount = Math.ceil(n / LEAF);
    this.groupCount = Math.ceil(this.leafCount / GROUP);
    this.leafDegrees = emptyBoxes(this.leafCount);
    this.groupDegrees = emptyBoxes(this.groupCount);
    this.leafMercator = emptyBoxes(this.leafCount);
    this.groupMercator = emptyBoxes(this.groupCount);
    this.index(points, 0, upTo);
  }

  /** Indexes points [from, to) of the list the geometry was made for. */
  index(points: readonly LatLon[], from: number, to: number): void {
    for (let i = from; i < to; i++) {
      const { lat, lon } = points[i];
      this.place(i, lat, lon);
    }
  }

  /** Indexes points [from, to) from their positions as columns (NaN where a point has none). */
  indexPositions(lat: Float64Array, lon: Float64Array, from: number, to: number): void {
    for (let i = from; i < to; i++) this.place(i, lat[i], lon[i]);
  }

  private place(i: number, lat: number | null, lon: number | null): void {
    // A point without a position is NaN throughout, which every search and drawing passes by.
    if (lat === null || lon === null || !Number.isFinite(lat) || !Number.isFinite(lon)) {
      this.lat[i] = this.lon[i] = this.x[i] = this.y[i] = NaN;
      return;
    }
    this.lat[i] = lat;
    this.lon[i] = lon;
    const x = mercatorX(lon);
    const y = mercatorY(lat);
    this.x[i] = x;
    this.y[i] = y;
    const leaf = (i / LEAF) | 0;
    const group = (leaf / GROUP) | 0;
    grow(this.leafDegrees, leaf, lon, lat);
    grow(this.groupDegrees, group, lon, lat);
    grow(this.leafMercator, leaf, x, y);
    grow(this.groupMercator, group, x, y);
    if (i > 0 && i % LEAF === 0) {
      grow(this.leafMercator, leaf - 1, x, y);
      grow(this.groupMercator, ((leaf - 1) / GROUP) | 0, x, y);
    }
  }

  /** Point i's latitude and longitude, or null where it has no position. */
  position(i: number): [number, number] | null {
    const lat = this.lat[i];
    const lon = this.lon[i];
    return Number.isFinite(lat) && Number.isFinite(lon) ? [lat, lon] : null;
  }

  /** South-west and north-east corners of all points with a position, or null without one. */
  bounds(): { south: number; west: number; north: number; east: number } | null {
    let south = Infinity;
    let west = Infinity;
    let north = -Infinity;
    let east = -Infinity;
    for (let g = 0; g < this.groupCount; g++) {
      const o = g * 4;
      west = Math.min(west, this.groupDegrees[o]);
      south = Math.min(south, this.groupDegrees[o + 1]);
      east = Math.max(east, this.groupDegrees[o + 2]);
      north = Math.max(north, this.groupDegrees[o + 3]);
    }
    return south <= north ? { south, west, north, east } : null;
  }

  /**
   * The index of the point with the smallest (lat − latitude)² + (lon − longitude)², in degrees;
   * of equal candidates the lowest index, as a scan from the first point keeping only strictly
   * smaller values would give. −1 without points.
   */
  nearestPoint(latitude: number, longitude: number): number {
    let best = Infinity;
    let bestIndex = -1;
    // Groups nearest first, so that the first few set a bound that rules out the rest.
    const order = new Uint32Array(this.groupCount);
    const lower = new Float64Array(this.groupCount);
    for (let g = 0; g < this.groupCount; g++) {
      order[g] = g;
      lower[g] = boxDistance(this.groupDegrees, g, longitude, latitude);
    }
    order.sort((a, b) => lower[a] - lower[b] || a - b);
    for (let k = 0; k < this.groupCount; k++) {
      const g = order[k];
      const groupBound = lower[g];
      if (groupBound > best) break;
      if (groupBound === best && g * GROUP * LEAF >= bestIndex) continue;
      const leafEnd = Math.min(this.leafCount, (g + 1) * GROUP);
      for (let leaf = g * GROUP; leaf < leafEnd; leaf++) {
        const first = leaf * LEAF;
        const leafBound = boxDistance(this.leafDegrees, leaf, longitude, latitude);
        if (leafBound > best || (leafBound === best && first >= bestIndex)) continue;
        const end = Math.min(this.length, first + LEAF);
        for (let i = first; i < end; i++) {
          const dLat = this.lat[i] - latitude;
          const dLon = this.lon[i] - longitude;
          const d = dLat * dLat + dLon * dLon;
          if (d < best || (d === best && i < bestIndex)) {
            best = d;
            bestIndex = i;
          }
        }
      }
    }
    return bestIndex;
  }

  /**
   * Whether a piece between consecutive points passes within `tolerance` of (x, y), all in
   * Mercator fractions (a pixel tolerance divided by the zoom's scale).
   */
  isNearLine(x: number, y: number, tolerance: number): boolean {
    if (this.length < 2) return false;
    const limit = tolerance * tolerance;
    for (let g = 0; g < this.groupCount; g++) {
      if (!nearBox(this.groupMercator, g, x, y, tolerance)) continue;
      const leafEnd = Math.min(this.leafCount, (g + 1) * GROUP);
      for (let leaf = g * GROUP; leaf < leafEnd; leaf++) {
        if (!nearBox(this.leafMercator, leaf, x, y, tolerance)) continue;
        const end = Math.min(this.length - 1, (leaf + 1) * LEAF);
        for (let i = leaf * LEAF; i < end; i++) {
          if (segmentDistanceSquared(x, y, this.x[i], this.y[i], this.x[i + 1], this.y[i + 1]) <= limit) return true;
        }
      }
    }
    return false;
  }
}
