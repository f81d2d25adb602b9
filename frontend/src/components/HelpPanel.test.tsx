import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { i18n, i18nReady } from '@/i18n';
import { useOnboardingStore } from '@/stores/useOnboardingStore';
import { HelpPanel } from './HelpPanel';

const ENGLISH_TITLES = [
  'Trim from Start',
  'Trim from End',
  'Crop Section',
  'Split Track',
  'Remove Points',
  'GPS Spike Detection',
  'Merge Tracks',
  'Export',
];

function renderPanel() {
  return render(
    <I18nextProvider i18n={i18n}>
      <HelpPanel />
    </I18nextProvider>,
  );
}

const cards = () => [...document.querySelectorAll<HTMLElement>('[data-testid="help-panel"] section[id^="help-"]')];
const store = () => useOnboardingStore.getState();

// jsdom lays nothing out and has no scrolling of its own: the scroll is watched where it is asked for.
const scrolled: { id: string; options: unknown }[] = [];
beforeAll(() => {
  vi.spyOn(Element.prototype, 'scrollIntoView').mockImplementation(function (this: Element, options?: unknown) {
    scrolled.push({ id: this.id, options });
  });
});

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useOnboardingStore.setState(useOnboardingStore.getInitialState(), true);
  scrolled.length = 0;
});

describe('HelpPanel', { timeout: 20_000 }, () => {
  it('explains the seven tools and the export, each with steps, a drawing and a tip, in the current language', async () => {
    renderPanel();
    act(() => store().setHelpOpen(true));
    const panel = await screen.findByRole('dialog', { name: 'Help & Tools Guide' });
    expect(within(panel).getByText('Learn about each editing tool and how to use it.')).toBeVisible();
    expect(cards().map((c) => c.id)).toEqual([
      'help-trim-start',
      'help-trim-end',
      'help-crop',
      'help-split',
      'help-remove-points',
      'help-spike-detection',
      'help-merge',
      'help-export',
    ]);
    expect(cards().map((c) => within(c).getByRole('heading').textContent)).toEqual(ENGLISH_TITLES);
    expect(cards().map((c) => within(c).getAllByRole('listitem').length)).toEqual([4, 4, 5, 4, 4, 4, 4, 3]);
    const crop = within(screen.getByRole('region', { name: 'Crop Section' }));
    expect(crop.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'Select the Crop tool from the toolbar',
      'Click the first boundary point on the map or chart',
      'Click the second boundary point to define the section to remove',
      'Preview the crop - the section to be removed is highlighted in red',
      'Click Apply to confirm, or Cancel to discard',
    ]);
    expect(crop.getByText('Drag the crop handles on the map to fine-tune the exact section boundaries.')).toBeVisible();
    expect(cards().every((c) => c.querySelector('svg[data-testid^="help-illustration-"]'))).toBe(true);
    // No card falls back to a bare key.
    expect(panel.textContent).not.toMatch(/help\.tools\./);

    await act(() => i18n.changeLanguage('de'));
    expect(within(cards()[0]).getByRole('heading')).toHaveTextContent('Anfang kürzen');
    expect(screen.getByRole('button', { name: 'Tour wiederholen' })).toBeVisible();
    expect(panel.textContent).not.toMatch(/help\.tools\./);
    // The drawings' labels are part of the drawings.
    expect(screen.getByTestId('help-illustration-merge')).toHaveTextContent('Track ATrack BMerged');
  });

  it("scrolls smoothly to a tool's card 300 ms after its badge opened the panel, and not after a plain opening", async () => {
    vi.useFakeTimers();
    try {
      renderPanel();
      act(() => store().openHelpForTool('merge'));
      await act(() => vi.advanceTimersByTimeAsync(290));
      expect(scrolled).toEqual([]);
      await act(() => vi.advanceTimersByTimeAsync(20));
      expect(scrolled).toEqual([{ id: 'help-merge', options: { behavior: 'smooth', block: 'start' } }]);

      // Closed, or sent elsewhere, within the 300 ms: only the last wish counts.
      scrolled.length = 0;
      act(() => store().setHelpOpen(false));
      act(() => store().openHelpForTool('crop'));
      await act(() => vi.advanceTimersByTimeAsync(100));
      act(() => store().setHelpOpen(false));
      await act(() => vi.advanceTimersByTimeAsync(1000));
      act(() => store().openHelpForTool('split'));
      await act(() => vi.advanceTimersByTimeAsync(100));
      act(() => store().openHelpForTool('export'));
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(scrolled.map((s) => s.id)).toEqual(['help-export']);

      scrolled.length = 0;
      act(() => store().setHelpOpen(false));
      act(() => store().setHelpOpen(true));
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(scrolled).toEqual([]);
      expect(store().helpScrollTarget).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('Replay walkthrough closes the panel and brings back the welcome dialog, without starting the tour', async () => {
    const user = userEvent.setup();
    renderPanel();
    act(() => store().setHelpOpen(true));
    await user.click(await screen.findByRole('button', { name: 'Replay walkthrough' }));
    expect(store()).toMatchObject({ isHelpOpen: false, showWelcome: true, isTourActive: false });
  });
});
