import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { i18n, i18nReady } from '@/i18n';
import { useFileStore } from '@/stores/useFileStore';
import { useOnboardingStore } from '@/stores/useOnboardingStore';
import { installFakeBridge } from '@/test/fakeBridge';
import { installFakeStores } from '@/test/fakeStores';
import { summary } from '@/test/records';
import { App } from './App';

function renderApp() {
  return render(
    <I18nextProvider i18n={i18n}>
      <App />
    </I18nextProvider>,
  );
}

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useFileStore.setState(useFileStore.getInitialState(), true);
  useOnboardingStore.setState(useOnboardingStore.getInitialState(), true);
  document.cookie = 'sidebar_state=; path=/; max-age=0';
});

describe('App', { timeout: 20_000 }, () => {
  it.each([
    ['no onboarding file', {}],
    ['completed false', { 'onboarding.json': { completed: false } }],
    ['completed 0', { 'onboarding.json': { completed: 0 } }],
  ])('greets a first start (%s); Skip marks the onboarding completed for the next start', async (_name, seed) => {
    const user = userEvent.setup();
    const fake = installFakeBridge();
    const stores = installFakeStores(fake, seed);
    const first = renderApp();
    expect(await screen.findByText('Welcome to Kestrimondal')).toBeVisible();
    expect(
      screen.getByText(
        'Merge and edit GPX or FIT tracks from multiple devices. Let us show you around with a quick tour using a demo track.',
      ),
    ).toBeVisible();
    expect(screen.getByRole('button', { name: 'Start Tour' })).toBeVisible();
    await user.click(screen.getByRole('button', { name: 'Skip' }));
    expect(screen.queryByText('Welcome to Kestrimondal')).toBeNull();
    await waitFor(() => expect(stores.saved['onboarding.json']).toEqual({ completed: true }));

    first.unmount();
    useOnboardingStore.setState(useOnboardingStore.getInitialState(), true);
    const readsBefore = fake.callsOf('plugin:store|get').length;
    renderApp();
    await waitFor(() => expect(fake.callsOf('plugin:store|get').length).toBeGreaterThan(readsBefore));
    await act(async () => {});
    expect(screen.queryByText('Welcome to Kestrimondal')).toBeNull();
  });

  it('Start Tour marks the onboarding completed, closes the welcome dialog and starts the tour', async () => {
    const user = userEvent.setup();
    const fake = installFakeBridge();
    const stores = installFakeStores(fake);
    const started = vi.fn();
    const unsubscribe = useOnboardingStore.subscribe((s, prev) => {
      if (s.isTourActive && !prev.isTourActive) started();
    });
    renderApp();
    await user.click(await screen.findByRole('button', { name: 'Start Tour' }));
    unsubscribe();
    expect(started).toHaveBeenCalledOnce();
    expect(screen.queryByText('Welcome to Kestrimondal')).toBeNull();
    await waitFor(() => expect(stores.saved['onboarding.json']).toEqual({ completed: true }));
  });

  it('shows the welcome dialog when the onboarding file cannot be read, and Skip still closes it', async () => {
    const user = userEvent.setup();
    const fake = installFakeBridge();
    installFakeStores(fake).fail('onboarding.json');
    renderApp();
    await user.click(await screen.findByRole('button', { name: 'Skip' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps the welcome dialog open on Escape', async () => {
    const user = userEvent.setup();
    installFakeStores(installFakeBridge());
    renderApp();
    await screen.findByRole('dialog');
    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog')).toBeVisible();
  });

  it('shows nothing on a start after the onboarding', async () => {
    const fake = installFakeBridge();
    installFakeStores(fake, { 'onboarding.json': { completed: true } });
    renderApp();
    await waitFor(() => expect(fake.callsOf('plugin:store|get')).not.toHaveLength(0));
    await act(async () => {});
    expect(useOnboardingStore.getState().showWelcome).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('toggles help on F1 and ends a running tour without the post-tour dialog', async () => {
    const user = userEvent.setup();
    installFakeStores(installFakeBridge(), { 'onboarding.json': { completed: true } });
    renderApp();
    await user.keyboard('{F1}');
    expect(useOnboardingStore.getState().isHelpOpen).toBe(true);
    expect(await screen.findByRole('dialog', { name: 'Help & Tools Guide' })).toBeVisible();
    await user.keyboard('{F1}');
    expect(useOnboardingStore.getState().isHelpOpen).toBe(false);
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Help & Tools Guide' })).toBeNull());

    act(() => useOnboardingStore.setState({ isTourActive: true }));
    await user.keyboard('{F1}');
    expect(useOnboardingStore.getState()).toMatchObject({ isHelpOpen: true, isTourActive: false });
    expect(screen.queryByText('Tour Complete!')).toBeNull();
  });

  it('keeps the sidebar state in the file store', async () => {
    const user = userEvent.setup();
    installFakeStores(installFakeBridge(), { 'onboarding.json': { completed: true } });
    const { container } = renderApp();
    const wrapper = container.querySelector('[data-slot="sidebar-wrapper"]')!;
    expect(wrapper).toHaveClass('h-svh', 'min-h-0', 'overflow-hidden');
    expect(wrapper.className).not.toMatch(/\bmin-h-svh\b/);
    await user.keyboard('{Control>}b{/Control}');
    expect(useFileStore.getState().sidebarOpen).toBe(false);
    act(() => useFileStore.getState().setSidebarOpen(true));
    expect(container.querySelector('[data-slot="sidebar"]')).toHaveAttribute('data-state', 'expanded');
  });

  describe('after the tour', () => {
    const point = { lat: 46.9, lon: 7.4, elevation: 540, heart_rate: null, cadence: null, power: null, speed: null, temperature: null, timestamp: null };

    // A user's own track open beside the demo, the tour walked to its end by closing it.
    async function endTour(user: ReturnType<typeof userEvent.setup>, closeFile: () => unknown) {
      const fake = installFakeBridge();
      installFakeStores(fake);
      fake.on('plugin:path|resolve_directory', () => '/app/resources/demo-track.gpx');
      fake.on('import_file', () => summary('track_2', { name: 'Demo', point_count: 2 }));
      fake.on('get_track_data', () => [point, { ...point, lat: 46.91 }]);
      fake.on('close_file', closeFile);
      useFileStore.getState().addFile(summary('track_1', { name: 'Mine' }));
      renderApp();
      await user.click(await screen.findByRole('button', { name: 'Start Tour' }));
      await waitFor(() => expect(document.querySelector('.driver-popover')).not.toBeNull(), { timeout: 10_000 });
      expect(useFileStore.getState().selectedFileId).toBe('track_2');
      await user.click(document.querySelector<HTMLElement>('.driver-popover-close-btn')!);
      expect(await screen.findByText('Tour Complete!')).toBeVisible();
      expect(useOnboardingStore.getState().isTourActive).toBe(false);
      return fake;
    }

    it('Keep Demo Data leaves the demo open and selected', async () => {
      const user = userEvent.setup();
      const fake = await endTour(user, () => null);
      await user.click(screen.getByRole('button', { name: 'Keep Demo Data' }));
      expect(screen.queryByText('Tour Complete!')).toBeNull();
      expect(useFileStore.getState()).toMatchObject({ selectedFileId: 'track_2' });
      expect(useFileStore.getState().files.map((f) => f.id)).toEqual(['track_1', 'track_2']);
      expect(fake.callsOf('close_file')).toEqual([]);
    });

    it.each([
      ['closes', () => null],
      ['cannot close', () => Promise.reject({ TrackNotFound: 'track_2' })],
    ])('Start Fresh takes only the demo away, also when the native side %s it', async (_case, closeFile) => {
      const user = userEvent.setup();
      const fake = await endTour(user, closeFile);
      await user.click(screen.getByRole('button', { name: 'Start Fresh' }));
      await waitFor(() => expect(screen.queryByText('Tour Complete!')).toBeNull());
      expect(fake.callsOf('close_file')).toEqual([{ trackId: 'track_2' }]);
      expect(useFileStore.getState()).toMatchObject({ selectedFileId: null });
      expect(useFileStore.getState().files.map((f) => f.id)).toEqual(['track_1']);
    });
  });
});
