import { act, render, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { SidebarProvider } from '@/components/ui/sidebar';
import { i18n, i18nReady } from '@/i18n';
import { MARKS } from '@/lib/marks';
import { installFakeBridge } from '@/test/fakeBridge';
import { MainContent, preloadTrackViews, rehearseTrackViews } from './MainContent';

beforeAll(preloadTrackViews, 60_000);

describe('MainContent: the rehearsal of the track views', { timeout: 20_000 }, () => {
  it('draws the map and every chart hidden, leaves none of the marks or tiles of a real track, and goes', async () => {
    await i18nReady;
    installFakeBridge();
    const marked = vi.spyOn(performance, 'mark');
    const measured = vi.spyOn(performance, 'measure');
    const { container } = render(
      <I18nextProvider i18n={i18n}>
        <SidebarProvider>
          <MainContent isDragging={false} onImportClick={() => {}} />
        </SidebarProvider>
      </I18nextProvider>,
    );
    let over = false;
    act(() => void rehearseTrackViews().then(() => (over = true)));
    await waitFor(() => expect(container.querySelectorAll('[data-chart-channel]')).toHaveLength(6));
    const layer = container.querySelector('[data-chart-channel]')!.closest('[aria-hidden="true"]');
    expect(layer).toHaveAttribute('inert');
    expect(layer).toHaveClass('invisible', 'pointer-events-none');
    expect(layer!.querySelector('[data-testid="track-map"] .leaflet-container')).not.toBeNull();
    // No tile is asked for, and the empty window's own view stays as it was.
    expect(container.querySelector('.leaflet-tile, .leaflet-control-layers')).toBeNull();
    expect(container.querySelector('[data-testid="empty-state"]')).not.toBeNull();
    expect(container.querySelector('[data-tour="charts-area"], [data-tour="map-area"]')).toBeNull();

    await waitFor(() => expect(over).toBe(true));
    expect(container.querySelector('.leaflet-container, [data-chart-channel]')).toBeNull();
    const names = [...marked.mock.calls, ...measured.mock.calls].map(([name]) => name);
    for (const name of [MARKS.chartsPainted, MARKS.mapLineDrawn, MARKS.mapGeometry]) expect(names).not.toContain(name);
    // Asked for again, it is over at once.
    await expect(rehearseTrackViews()).resolves.toBeUndefined();
    expect(container.querySelector('[data-chart-channel]')).toBeNull();
  });
});
