import { render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { i18n, i18nReady } from '@/i18n';
import type { TrackSummary } from '@/lib/nativeCommands';
import { summary } from '@/test/records';
import { StatsBar } from './StatsBar';

function renderBar(over: Partial<TrackSummary>, elevationGain?: number) {
  render(
    <I18nextProvider i18n={i18n}>
      <StatsBar summary={summary('track_1', over)} elevationGain={elevationGain} />
    </I18nextProvider>,
  );
  return (id: string) => screen.getByTestId(`stat-${id}-value`).textContent;
}

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
});

describe('StatsBar', () => {
  it('shows the figures of the track in the interface language', async () => {
    await i18n.changeLanguage('de');
    const value = renderBar({ distance_meters: 12345, duration_seconds: 3725, activity_type: 'E-Bike Ride' }, 211.6);
    expect(value('distance')).toBe('12,3 km');
    expect(value('duration')).toBe('01:02:05');
    expect(value('elevation')).toBe('212 m');
    expect(value('activity')).toBe(i18n.t('metadata.activity_types.E-Bike Ride'));
    expect(screen.getByText('Distanz', { exact: false })).toBeInTheDocument();
  });

  it.each([
    ['nothing known', {}, undefined, 'Unknown'],
    ['a zero climb and a type of another program', { activity_type: 'mountain_biking' }, 0, 'Unknown'],
  ])('shows dashes and Unknown for %s', (_, over, gain, activity) => {
    const value = renderBar(over, gain);
    expect(value('distance')).toBe('--');
    expect(value('duration')).toBe('--');
    expect(value('elevation')).toBe('--');
    expect(value('activity')).toBe(activity);
  });
});
