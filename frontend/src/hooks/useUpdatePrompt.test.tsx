import { act, configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from '@/components/ui/sonner';
import { i18n, i18nReady } from '@/i18n';
import { installFakeBridge, type FakeBridge } from '@/test/fakeBridge';
import { useUpdatePrompt } from './useUpdatePrompt';

configure({ asyncUtilTimeout: 5000 });

const OFFER = { version: '1.2.0', current_version: '1.1.1', notes: 'Test release', pub_date: null, rid: 7 };

function Prompting() {
  useUpdatePrompt();
  return null;
}

function mount(bridge: FakeBridge) {
  render(<Toaster />);
  const app = render(<Prompting />);
  return { bridge, unmount: app.unmount };
}

/** The toasts shown now, each as [type, title, description]. */
function toasts() {
  return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => [
    t.getAttribute('data-type') ?? 'plain',
    t.querySelector('[data-title]')?.textContent ?? '',
    t.querySelector('[data-description]')?.textContent ?? '',
  ]);
}

const settle = () =>
  act(async () => {
    await new Promise((r) => setTimeout(r, 30));
  });

function offering(answer: unknown = OFFER) {
  const bridge = installFakeBridge();
  bridge.on('self_updates_enabled', () => true);
  bridge.on('plugin:updater|check', () => answer);
  bridge.on('plugin:process|restart', () => null);
  return bridge;
}

describe('useUpdatePrompt', { timeout: 20_000 }, () => {
  beforeEach(async () => {
    await i18nReady;
    await i18n.changeLanguage('en');
  });

  it('asks the updater nothing when self-updates are off', async () => {
    const bridge = offering();
    bridge.on('self_updates_enabled', () => false);
    mount(bridge);
    await settle();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(['self_updates_enabled']);
    expect(toasts()).toEqual([]);
  });

  it.each([
    ['no update is offered', (b: FakeBridge) => b.on('plugin:updater|check', () => null)],
    ['the check fails', (b: FakeBridge) => b.on('plugin:updater|check', () => Promise.reject('error sending request'))],
    ['the command fails', (b: FakeBridge) => b.on('self_updates_enabled', () => Promise.reject(new Error('gone')))],
  ])('shows nothing when %s', async (_name, arrange) => {
    const bridge = offering();
    arrange(bridge);
    mount(bridge);
    await settle();
    expect(toasts()).toEqual([]);
    expect(bridge.callsOf('plugin:updater|download_and_install')).toEqual([]);
  });

  it('offers the update, then downloads, installs and restarts on request', async () => {
    const bridge = offering();
    let finish!: () => void;
    bridge.on('plugin:updater|download_and_install', (args) => {
      bridge.emit(args.onEvent as string, { event: 'Started', data: { contentLength: 300 } });
      bridge.emit(args.onEvent as string, { event: 'Progress', data: { chunkLength: 100 } });
      return new Promise<null>((resolve) => {
        finish = () => {
          bridge.emit(args.onEvent as string, { event: 'Finished' });
          resolve(null);
        };
      });
    });
    mount(bridge);
    await waitFor(() => expect(toasts()).toEqual([['plain', 'Update available', 'Version 1.2.0 is ready to install.']]));
    expect(bridge.callsOf('plugin:updater|check')).toEqual([undefined]);

    await userEvent.click(screen.getByRole('button', { name: 'Install & Restart' }));
    await waitFor(() => expect(toasts()).toEqual([['loading', 'Downloading update...', '']]));
    expect(bridge.callsOf('plugin:updater|download_and_install')).toEqual([{ rid: 7, onEvent: expect.any(String) }]);
    expect(bridge.callsOf('plugin:process|restart')).toEqual([]);

    await act(async () => finish());
    await waitFor(() => expect(bridge.callsOf('plugin:process|restart')).toHaveLength(1));
    expect(toasts()).toEqual([['loading', 'Installing update...', '']]);
  });

  it('keeps the offer until it is closed by its close control, and closed it downloads nothing', async () => {
    const bridge = offering();
    mount(bridge);
    await waitFor(() => expect(toasts()).toHaveLength(1));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 4500));
    });
    expect(toasts()).toEqual([['plain', 'Update available', 'Version 1.2.0 is ready to install.']]);
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(toasts()).toEqual([]));
    expect(bridge.callsOf('plugin:updater|download_and_install')).toEqual([]);
  });

  it.each([
    ['the shell refuses the package', () => Promise.reject('the signature of the update does not verify'), 'the signature of the update does not verify'],
    ['an error object', () => Promise.reject(new Error('download broke off')), 'download broke off'],
    ['a failure with no text', () => Promise.reject({ code: 5 }), 'Unknown error'],
  ])('turns the download toast into Update failed when %s', async (_name, download, description) => {
    const bridge = offering();
    bridge.on('plugin:updater|download_and_install', download);
    mount(bridge);
    await userEvent.click(await screen.findByRole('button', { name: 'Install & Restart' }));
    await waitFor(() => expect(toasts()).toEqual([['error', 'Update failed', description]]));
    expect(bridge.callsOf('plugin:process|restart')).toEqual([]);
  });

  it('reports a restart that fails after the install', async () => {
    const bridge = offering();
    bridge.on('plugin:updater|download_and_install', () => null);
    bridge.on('plugin:process|restart', () => Promise.reject('Command plugin:process|restart not allowed'));
    mount(bridge);
    await userEvent.click(await screen.findByRole('button', { name: 'Install & Restart' }));
    await waitFor(() => expect(toasts()).toEqual([['error', 'Update failed', 'Command plugin:process|restart not allowed']]));
  });

  it('offers nothing once the frame has gone', async () => {
    const bridge = offering();
    let answer!: (v: unknown) => void;
    bridge.on('plugin:updater|check', () => new Promise((r) => (answer = r)));
    const { unmount } = mount(bridge);
    await waitFor(() => expect(bridge.callsOf('plugin:updater|check')).toHaveLength(1));
    unmount();
    await act(async () => answer(OFFER));
    await settle();
    expect(toasts()).toEqual([]);
  });
});
