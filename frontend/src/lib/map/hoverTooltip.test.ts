import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { hoverTooltipContent, hoverTooltipLines, hoverTooltipPlacement } from './hoverTooltip';

function point(over: Partial<TrackViewPoint>): TrackViewPoint {
  const none = { elevation: null, heartRate: null, power: null, cadence: null, speed: null, temperature: null };
  return { index: 0, lat: 1, lon: 2, distance: 0, ...none, ...over };
}

describe('hover tooltip', () => {
  it('shows the distance and each present figure in fixed words', () => {
    const p = point({ distance: 12345, elevation: 420.5, heartRate: 0, power: 250, cadence: 88, speed: 5, temperature: 20 });
    expect(hoverTooltipLines(p)).toEqual(['12.35 km', 'Elev: 421 m', 'HR: 0 bpm', 'Power: 250 W', 'Cad: 88 rpm', 'Speed: 18.0 km/h']);
  });

  it('shows the distance alone for a point with only a position', () => {
    expect(hoverTooltipLines(point({ distance: 0 }))).toEqual(['0.00 km']);
  });

  it('puts the lines between line breaks as text', () => {
    const content = hoverTooltipContent(point({ distance: 1500, heartRate: 120 }));
    expect(content.innerHTML).toBe('1.50 km<br>HR: 120 bpm');
    expect(content.querySelectorAll('br')).toHaveLength(1);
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
});
