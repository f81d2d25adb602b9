import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { hoverTooltipContent, hoverTooltipLines, hoverTooltipPlacement, type HoverTooltipPlacement } from './hoverTooltip';

function point(over: Partial<TrackViewPoint>): TrackViewPoint {
  const none = { elevation: null, heart_rate: null, power: null, cadence: null, speed: null, temperature: null };
  return { index: 0, lat: 1, lon: 2, distance: 0, ...none, ...over };
}

describe('hover tooltip', () => {
  it('shows the distance and each present figure in fixed words', () => {
    const p = point({ distance: 12345, elevation: 420.5, heart_rate: 0, power: 250, cadence: 88, speed: 5, temperature: 20 });
    expect(hoverTooltipLines(p)).toEqual(['12.35 km', 'Elev: 421 m', 'HR: 0 bpm', 'Power: 250 W', 'Cad: 88 rpm', 'Speed: 18.0 km/h']);
  });

  it('shows the distance alone for a point with only a position', () => {
    expect(hoverTooltipLines(point({ distance: 0 }))).toEqual(['0.00 km']);
  });

  it('puts the lines between line breaks as text', () => {
    const content = hoverTooltipContent(point({ distance: 1500, heart_rate: 120 }));
    expect(content.innerHTML).toBe('1.50 km<br>HR: 120 bpm');
    expect(content.querySelectorAll('br')).toHaveLength(1);
  });

  it('sets the next point\'s lines into the same content, in its text nodes where the count is the same', () => {
    const content = hoverTooltipContent(point({ distance: 1500, heart_rate: 120 }));
    const first = content.firstChild;
    const refills: [Partial<TrackViewPoint>, string, boolean][] = [
      [{ distance: 2500, heart_rate: 95 }, '2.50 km<br>HR: 95 bpm', true],
      [{ distance: 2600, heart_rate: 96, power: 200 }, '2.60 km<br>HR: 96 bpm<br>Power: 200 W', false],
      [{ distance: 0 }, '0.00 km', false],
      [{ distance: 10 }, '0.01 km', true],
    ];
    for (const [over, markup, kept] of refills) {
      const before = content.firstChild;
      expect(hoverTooltipContent(point(over), content)).toBe(content);
      expect({ markup: content.innerHTML, kept: content.firstChild === before }).toEqual({ markup, kept });
    }
    expect(content.firstChild).not.toBe(first);
  });
});

describe('hover tooltip placement', () => {
  // A 120 x 80 box on a 600 x 400 map, 10 pixels from the point and its 6-pixel tip beyond.
  const box = { width: 120, height: 80 };
  const map = { width: 600, height: 400 };
  it.each<[string, number, number, 'top' | 'bottom', number]>([
    ['above, with room', 300, 200, 'top', 0],
    ['above, just with room', 300, 96, 'top', 0],
    ['below, near the top edge', 300, 40, 'bottom', 0],
    ['below, one pixel short of room above', 300, 95, 'bottom', 0],
    ['moved right off the left edge', 20, 200, 'top', 40],
    ['moved left off the right edge', 590, 30, 'bottom', -50],
  ])('%s', (_name, x, y, direction, dx) => {
    const place = hoverTooltipPlacement({ x, y }, box, map);
    expect(place).toEqual({ direction, offset: [dx, direction === 'top' ? -10 : 10], tipShift: -dx });
    // The box as the map sets it: centred on the point plus the offset, above or below it.
    const left = x + dx - box.width / 2;
    const top = direction === 'top' ? y - 16 - box.height : y + 16;
    expect(left).toBeGreaterThanOrEqual(0);
    expect(left + box.width).toBeLessThanOrEqual(map.width);
    expect(top).toBeGreaterThanOrEqual(0);
    expect(top + box.height).toBeLessThanOrEqual(map.height);
  });

  // Where the map sets the box for a placement: the side's own corner at the point plus the
  // offset, and the tip's 6 pixels beyond it.
  function placedBox(at: { x: number; y: number }, size: { width: number; height: number }, place: HoverTooltipPlacement) {
    const [dx, dy] = place.offset;
    const left = {
      top: at.x + dx - size.width / 2,
      bottom: at.x + dx - size.width / 2,
      right: at.x + dx + 6,
      left: at.x + dx - 6 - size.width,
    }[place.direction];
    const top = {
      top: at.y + dy - 6 - size.height,
      bottom: at.y + dy + 6,
      right: at.y + dy - size.height / 2,
      left: at.y + dy - size.height / 2,
    }[place.direction];
    return { left, top, right: left + size.width, bottom: top + size.height };
  }

  // A six-line box on a map shortened by a bar above it, where it has room neither above nor
  // below the point: it stands beside the point, inside the map and clear of the point.
  const tall = { width: 110, height: 120 };
  it.each<[string, { width: number; height: number }, number, number, 'left' | 'right']>([
    ['in the upper half of an 800 x 600 window', { width: 550, height: 222 }, 300, 88, 'right'],
    ['in the upper half of a 170-pixel map', { width: 550, height: 170 }, 200, 40, 'right'],
    ['in the lower half of a 170-pixel map', { width: 550, height: 170 }, 200, 130, 'right'],
    ['in the middle, near the right edge', { width: 550, height: 170 }, 500, 85, 'left'],
  ])('beside the point %s', (_name, map, x, y, direction) => {
    const place = hoverTooltipPlacement({ x, y }, tall, map);
    expect(place.direction).toBe(direction);
    const b = placedBox({ x, y }, tall, place);
    expect(b.left).toBeGreaterThanOrEqual(0);
    expect(b.top).toBeGreaterThanOrEqual(0);
    expect(b.right).toBeLessThanOrEqual(map.width);
    expect(b.bottom).toBeLessThanOrEqual(map.height);
    expect(b.left > x || b.right < x).toBe(true);
    // The tip still points at the point, from inside the box's side.
    expect(b.top + tall.height / 2 + place.tipShift).toBeCloseTo(y, 5);
  });

  it.each<[string, { width: number; height: number }, { width: number; height: number }, number, number, number]>([
    ['a box that fits beside the point on neither side covers it and stays inside', tall, { width: 200, height: 170 }, 100, 85, 25],
    ['a box taller than the map keeps its first lines', { width: 110, height: 200 }, { width: 550, height: 170 }, 200, 150, 0],
  ])('%s', (_name, size, map, x, y, top) => {
    const b = placedBox({ x, y }, size, hoverTooltipPlacement({ x, y }, size, map));
    expect(b.left).toBeGreaterThanOrEqual(0);
    expect(b.right).toBeLessThanOrEqual(map.width);
    expect(b.top).toBe(top);
  });
});
