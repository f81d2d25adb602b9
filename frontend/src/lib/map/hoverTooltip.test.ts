import type { TrackViewPoint } from '@/lib/trackViewPoints';
import { hoverTooltipContent, hoverTooltipLines } from './hoverTooltip';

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
