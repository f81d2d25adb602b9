import L from 'leaflet';
import { mercatorX, mercatorY, TrackGeometry } from './trackGeometry';

// The fixtures all have positions.
type LatLon = { lat: number; lon: number };

// A seeded generator, so that a failing case can be run again.
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A ride: small steps with slow turns, now and then standing still on the same spot. */
function ride(n: number, rnd: () => number, step = 0.0005): LatLon[] {
  const out: LatLon[] = [];
  let lat = 46.5;
  let lon = 6.6;
  let heading = 0;
  for (let i = 0; i < n; i++) {
    if (rnd() > 0.05) {
      heading += (rnd() - 0.5) * 0.6;
      lat += Math.cos(heading) * step;
      lon += Math.sin(heading) * step;
    }
    out.push({ lat, lon });
  }
  return out;
}

/** Points on a coarse grid of exact binary fractions, so that equal distances are common. */
function gridPoints(n: number, rnd: () => number): LatLon[] {
  return Array.from({ length: n }, () => ({ lat: Math.floor(rnd() * 16) / 8, lon: Math.floor(rnd() * 16) / 8 }));
}

function scanNearest(points: readonly LatLon[], lat: number, lon: number): number {
  let best = Infinity;
  let index = -1;
  points.forEach((p, i) => {
    const d = (p.lat - lat) ** 2 + (p.lon - lon) ** 2;
    if (d < best) {
      best = d;
      index = i;
    }
  });
  return index;
}

describe('TrackGeometry.nearestPoint', () => {
  it('finds what a scan from the first point finds, on rides and on scattered points', () => {
    const rnd = random(7);
    const tracks = [
      ride(5000, rnd),
      ride(3000, rnd, 0.01),
      Array.from({ length: 2000 }, () => ({ lat: rnd() * 170 - 85, lon: rnd() * 360 - 180 })),
    ];
    for (const points of tracks) {
      const geometry = new TrackGeometry(points);
      const b = geometry.bounds()!;
      for (let q = 0; q < 300; q++) {
        // Queries inside the track's extent and well outside it.
        const lat = b.south + (rnd() * 1.4 - 0.2) * (b.north - b.south);
        const lon = b.west + (rnd() * 1.4 - 0.2) * (b.east - b.west);
        expect(geometry.nearestPoint(lat, lon)).toBe(scanNearest(points, lat, lon));
      }
    }
  });

  it('gives the lowest index of equally near points', () => {
    const rnd = random(11);
    for (const n of [1, 31, 32, 33, 1025, 4000]) {
      const points = gridPoints(n, rnd);
      const geometry = new TrackGeometry(points);
      for (let q = 0; q < 200; q++) {
        const lat = Math.floor(rnd() * 36 - 2) / 16;
        const lon = Math.floor(rnd() * 36 - 2) / 16;
        expect(geometry.nearestPoint(lat, lon)).toBe(scanNearest(points, lat, lon));
      }
    }
    // Two points at the same distance on either side, the later one in a far-off run of points.
    const points: LatLon[] = [{ lat: 0, lon: 0 }, ...ride(2000, rnd).map((p) => ({ lat: p.lat + 10, lon: p.lon })), { lat: 0, lon: 2 }];
    expect(new TrackGeometry(points).nearestPoint(0, 1)).toBe(0);
    expect(new TrackGeometry([...points].reverse()).nearestPoint(0, 1)).toBe(0);
  });

  it('answers -1 without points', () => {
    expect(new TrackGeometry([]).nearestPoint(0, 0)).toBe(-1);
    expect(new TrackGeometry([]).bounds()).toBeNull();
  });
});

describe('TrackGeometry without a position at some points', () => {
  // The first point as a file's "NaN" arrives, one past a double's range, one with a latitude alone.
  const points = [
    { lat: null, lon: null },
    { lat: 46.5, lon: 7.5 },
    { lat: Infinity, lon: 7.6 },
    { lat: 46.6, lon: null },
    { lat: 46.7, lon: 7.7 },
  ];
  const geometry = new TrackGeometry(points);

  it('leaves them out of the bounds and the nearest point', () => {
    expect(geometry.bounds()).toEqual({ south: 46.5, west: 7.5, north: 46.7, east: 7.7 });
    for (const [lat, lon] of [[0, 0], [90, 7.6], [46.6, 7.55], [46.6, 0]]) {
      expect([1, 4]).toContain(geometry.nearestPoint(lat, lon));
    }
    expect(points.map((_, i) => geometry.position(i))).toEqual([null, [46.5, 7.5], null, null, [46.7, 7.7]]);
    expect(new TrackGeometry([points[0], points[2]]).bounds()).toBeNull();
  });
});

describe('TrackGeometry.isNearLine', () => {
  function distanceToPieces(g: TrackGeometry, x: number, y: number): number {
    let best = Infinity;
    for (let i = 0; i + 1 < g.length; i++) {
      const ax = g.x[i], ay = g.y[i], dx = g.x[i + 1] - ax, dy = g.y[i + 1] - ay;
      const len = dx * dx + dy * dy;
      const t = len > 0 ? Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / len)) : 0;
      best = Math.min(best, Math.hypot(ax + t * dx - x, ay + t * dy - y));
    }
    return best;
  }

  it('agrees with the distance to every piece, also for pieces that cross a run boundary', () => {
    const rnd = random(3);
    const geometry = new TrackGeometry(ride(3000, rnd, 0.002));
    const tolerance = 3.5 / (256 * 2 ** 13);
    let near = 0;
    for (let q = 0; q < 400; q++) {
      const i = Math.floor(rnd() * (geometry.length - 1));
      const f = rnd();
      const x = geometry.x[i] + f * (geometry.x[i + 1] - geometry.x[i]) + (rnd() - 0.5) * 8 * tolerance;
      const y = geometry.y[i] + f * (geometry.y[i + 1] - geometry.y[i]) + (rnd() - 0.5) * 8 * tolerance;
      const expected = distanceToPieces(geometry, x, y) <= tolerance;
      expect(geometry.isNearLine(x, y, tolerance)).toBe(expected);
      if (expected) near++;
    }
    expect(near).toBeGreaterThan(50);
    expect(near).toBeLessThan(350);
  });

  it('has no band without a piece', () => {
    const one = new TrackGeometry([{ lat: 1, lon: 1 }]);
    expect(one.isNearLine(one.x[0], one.y[0], 1)).toBe(false);
  });
});

it('places points where the map library projects them', () => {
  const crs = L.CRS.EPSG3857;
  for (const [lat, lon] of [[0, 0], [46.52, 6.63], [-33.9, 151.2], [89, -179.9]]) {
    const p = crs.latLngToPoint(L.latLng(lat, lon), 10);
    const scale = crs.scale(10);
    expect(mercatorX(lon) * scale).toBeCloseTo(p.x, 6);
    expect(mercatorY(lat) * scale).toBeCloseTo(p.y, 6);
  }
});
