import { act, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { installStorePlugin, type FakeStoreFiles } from '@/test/fakeStorePlugin';

configure({ asyncUtilTimeout: 5000 });

const FAILED = 'Could not import settings. Select a folder containing valid Kestrimondal settings and try again.';
const PERSIST_FAILED =
  "Couldn't save your preference. Analytics are off for this session. Try saving again to keep them off after restarting.";

let bridge: FakeBridge;
let files: FakeStoreFiles;

/**
 * A page load: fresh page modules (the analytics module and the dialog keep page-wide state) over
 * the same bridge and files. The toast area has a root of its own, so it stays when the dialog
 * closes; open() shows the dialog and gives the function that closes it, as App unmounts it.
 */
async function pageLoad(settings?: Record<string, unknown>) {
  vi.resetModules();
  bridge = installFakeBridge();
  files = installStorePlugin(bridge, settings === undefined ? {} : { 'settings.json': settings });
  const [{ i18n, i18nReady }, { SettingsDialog }, { Toaster }] = await Promise.all([
    import('@/i18n'),
    import('./SettingsDialog'),
    import('@/components/ui/sonner'),
  ]);
  await i18nReady;
  await i18n.changeLanguage('en');
  render(<Toaster />);
  const user = userEvent.setup();
  const onClose = vi.fn();
  const open = () =>
    render(
      <I18nextProvider i18n={i18n}>
        <SettingsDialog onClose={onClose} />
      </I18nextProvider>,
    ).unmount;
  return { i18n, user, onClose, open };
}

const toggle = () => screen.getByTestId('settings-analytics-toggle');
const importButton = () => screen.getByRole('button', { name: 'Import previous settings' });
const onDisk = () => files.disk.get('settings.json') ?? {};

/** A handler that answers only when the test says so. */
function gate<T>() {
  let release!: (value: T) => void;
  const answer = new Promise<T>((r) => (release = r));
  return { answer, release };
}

describe('SettingsDialog', { timeout: 20_000 }, () => {
  it.each([
    ['no stored consent', undefined, false],
    ['granted', { analyticsConsent: 'granted' }, true],
    ['denied', { analyticsConsent: 'denied' }, false],
    ['anything else', { analyticsConsent: 'yes' }, false],
  ])('shows %s once read, the checkbox waiting till then', async (_name, settings, on) => {
    const page = await pageLoad(settings);
    page.open();
    expect(toggle()).toBeDisabled();
    expect(screen.getByRole('combobox')).toHaveFocus();
    await waitFor(() => expect(toggle()).toBeEnabled());
    expect(toggle()).toHaveAttribute('aria-checked', String(on));
    expect(toggle()).toHaveAccessibleName('Share product analytics');
    expect(toggle()).toHaveAccessibleDescription(/^Analytics are optional and off by default\./);
  });

  it('switches every text at once, offers the fixed language names, and stores the pick', async () => {
    const page = await pageLoad();
    page.open();
    await page.user.click(screen.getByRole('combobox'));
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['Deutsch', 'English', 'Español', 'Français']);
    await page.user.click(screen.getByRole('option', { name: 'Deutsch' }));
    expect(screen.getByRole('heading')).toHaveTextContent('Einstellungen');
    expect(screen.getByRole('combobox')).toHaveTextContent('Deutsch');
    await waitFor(() => expect(onDisk()).toEqual({ language: 'de' }));
    expect(page.i18n.language).toBe('de');
  });

  it('keeps the language for the session and says so in it when it cannot be stored', async () => {
    const page = await pageLoad();
    files.failing.add('save');
    page.open();
    await page.user.click(screen.getByRole('combobox'));
    await page.user.click(screen.getByRole('option', { name: 'Français' }));
    const fr = (await import('@/translations/fr')).fr;
    expect(await screen.findByText(fr.settings.language.errors.persist_failed)).toBeInTheDocument();
    expect(page.i18n.language).toBe('fr');
    expect(files.disk.has('settings.json')).toBe(false);
  });

  it.each([
    ['none stored', undefined, { analyticsConsent: 'granted' }],
    ['one stored', { language: 'de' }, { language: 'de', analyticsConsent: 'granted' }],
  ])('leaves a language that could not be saved out of the next save of a setting: %s', async (_n, settings, saved) => {
    const page = await pageLoad(settings);
    page.open();
    await waitFor(() => expect(toggle()).toBeEnabled());
    files.failing.add('save');
    await page.user.click(screen.getByRole('combobox'));
    await page.user.click(screen.getByRole('option', { name: 'Español' }));
    const es = (await import('@/translations/es')).es;
    expect(await screen.findByText(es.settings.language.errors.persist_failed)).toBeInTheDocument();

    files.failing.delete('save');
    await page.user.click(toggle());
    await waitFor(() => expect(toggle()).toHaveAttribute('aria-checked', 'true'));
    expect(onDisk()).toEqual(saved);
    expect(page.i18n.language).toBe('es');
  });

  it('turns analytics on and off, showing the new state only once it is saved', async () => {
    const page = await pageLoad();
    page.open();
    await waitFor(() => expect(toggle()).toBeEnabled());
    for (const [wanted, stored] of [
      [true, 'granted'],
      [false, 'denied'],
    ] as const) {
      const save = gate<void>();
      files.held.set('save', save.answer);
      await page.user.click(toggle());
      // Held while its save runs, but still focused: a second press changes nothing.
      expect(toggle()).toHaveAttribute('aria-disabled', 'true');
      expect(toggle()).toHaveFocus();
      await page.user.keyboard(' ');
      expect(toggle()).toHaveAttribute('aria-checked', String(!wanted));
      await act(async () => save.release());
      await waitFor(() => expect(toggle()).toHaveAttribute('aria-checked', String(wanted)));
      expect(toggle()).not.toHaveAttribute('aria-disabled');
      expect(toggle()).toBeEnabled();
      expect(toggle()).toHaveFocus();
      expect(onDisk()).toEqual({ analyticsConsent: stored });
    }
  });

  it('shows the alert on a failed save and clears it once the retry has saved analytics off', async () => {
    const page = await pageLoad();
    page.open();
    await waitFor(() => expect(toggle()).toBeEnabled());
    files.failing.add('save');
    await page.user.click(toggle());
    expect(await screen.findByRole('alert')).toHaveTextContent(PERSIST_FAILED);
    expect(toggle()).toHaveAttribute('aria-checked', 'false');
    // The alert goes while a save runs and comes back when it fails again.
    const retry = () => screen.getByTestId('settings-analytics-retry');
    expect(retry()).toHaveTextContent('Save analytics off');
    await waitFor(() => expect(retry()).toBeEnabled());
    await page.user.click(retry());
    await waitFor(() => expect(retry()).toBeEnabled());
    expect(screen.getByRole('alert')).toBeInTheDocument();
    expect(onDisk()).toEqual({});

    files.failing.delete('save');
    await page.user.click(retry());
    await waitFor(() => expect(toggle()).toBeEnabled());
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(toggle()).toHaveAttribute('aria-checked', 'false');
    expect(onDisk()).toEqual({ analyticsConsent: 'denied' });
  });

  it('opened again while a consent save runs, waits for it and shows what it saved', async () => {
    const page = await pageLoad();
    const close = page.open();
    await waitFor(() => expect(toggle()).toBeEnabled());
    const save = gate<void>();
    files.held.set('save', save.answer);
    await page.user.click(toggle());
    close();

    page.open();
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(toggle()).toBeDisabled();
    await act(async () => save.release());
    await waitFor(() => expect(toggle()).toBeEnabled());
    expect(toggle()).toHaveAttribute('aria-checked', 'true');
  });

  it.each([
    ['a cancelled folder dialog', () => null, null],
    ['settings written', () => 3, 'Restored 3 settings. Save your work and restart to apply them.'],
    ['one setting written', () => 1, 'Restored 1 setting. Save your work and restart to apply it.'],
    ['nothing left to write', () => 0, 'Nothing to restore: this installation already has every setting in that folder.'],
    [
      'an error answer',
      () => {
        throw { IoError: 'Invalid language in settings.json' };
      },
      FAILED,
    ],
    [
      'a call that did not get through',
      () => {
        throw new Error('bridge gone');
      },
      FAILED,
    ],
  ])('imports settings: %s', async (_name, answer, shown) => {
    const page = await pageLoad();
    const call = gate<void>();
    bridge.on('migrate_direct_data', async () => {
      await call.answer;
      return answer();
    });
    page.open();
    await waitFor(() => expect(toggle()).toBeEnabled());
    await page.user.click(importButton());
    // The import button is held, not disabled, so that it keeps the focus across its run.
    expect(importButton()).toHaveAttribute('aria-disabled', 'true');
    for (const control of [toggle(), screen.getByRole('combobox')]) expect(control).toBeDisabled();
    await act(async () => call.release());
    await waitFor(() => expect(importButton()).not.toHaveAttribute('aria-disabled'));
    expect(importButton()).toHaveFocus();
    expect(toggle()).toBeEnabled();
    expect(bridge.callsOf('migrate_direct_data')).toEqual([undefined]);
    if (shown === null) {
      await act(async () => {
        await new Promise((r) => setTimeout(r, 50));
      });
      expect(document.querySelectorAll('[data-sonner-toast]')).toHaveLength(0);
    } else {
      expect(await screen.findByText(shown)).toBeInTheDocument();
      expect(screen.queryByText(/Invalid language/)).not.toBeInTheDocument();
    }
  });

  it('still toasts the result of an import that ends after the dialog closed', async () => {
    const page = await pageLoad();
    const call = gate<void>();
    bridge.on('migrate_direct_data', async () => {
      await call.answer;
      return 2;
    });
    const close = page.open();
    await page.user.click(importButton());
    close();
    await act(async () => call.release());
    expect(await screen.findByText('Restored 2 settings. Save your work and restart to apply them.')).toBeInTheDocument();
  });

  it('closes by the Close button, Escape and a click on the backdrop, not on the card', async () => {
    const page = await pageLoad();
    page.open();
    await page.user.click(screen.getByTestId('settings-card'));
    expect(page.onClose).not.toHaveBeenCalled();

    // Escape in the open language list closes the list only.
    await page.user.click(screen.getByRole('combobox'));
    await page.user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('listbox')).not.toBeInTheDocument());
    expect(page.onClose).not.toHaveBeenCalled();

    await page.user.click(screen.getByRole('button', { name: 'Close' }));
    await page.user.keyboard('{Escape}');
    await page.user.click(screen.getByTestId('settings-backdrop'));
    expect(page.onClose).toHaveBeenCalledTimes(3);
    // A press in the card that ends on the backdrop is no click on the backdrop.
    fireEvent.pointerDown(screen.getByTestId('settings-card'));
    fireEvent.click(screen.getByTestId('settings-backdrop'));
    expect(page.onClose).toHaveBeenCalledTimes(3);
  });
});
