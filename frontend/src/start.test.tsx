import { act, screen } from '@testing-library/react';
import type { Root } from 'react-dom/client';
import { i18n } from '@/i18n';
import { installFakeBridge } from '@/test/fakeBridge';
import { installFakeStores } from '@/test/fakeStores';
import { launchPlatform, start } from './start';

let root: Root | undefined;
let element: HTMLElement;

beforeEach(() => {
  element = document.body.appendChild(document.createElement('div'));
  element.id = 'root';
});

afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  element.remove();
});

describe('start', { timeout: 20_000 }, () => {
  it('renders nothing until the stored language is in force, then the frame in it', async () => {
    const fake = installFakeBridge();
    const stores = installFakeStores(fake, { 'settings.json': { language: 'de' } });
    fake.on('plugin:os|locale', () => 'fr-FR');
    const starting = start(element);
    expect(element.childElementCount).toBe(0);
    root = await act(() => starting);
    expect(i18n.language).toBe('de');
    expect(element.childElementCount).toBeGreaterThan(0);
    expect(await screen.findByText('Willkommen bei Kestrimondal')).toBeVisible();
    expect(stores.saved['settings.json']).toEqual({ language: 'de' });
  });

  it('starts in the system language when nothing is stored', async () => {
    const fake = installFakeBridge();
    installFakeStores(fake, { 'onboarding.json': { completed: true } });
    fake.on('plugin:os|locale', () => 'es-ES');
    root = await act(() => start(element));
    expect(i18n.language).toBe('es');
    expect(element.childElementCount).toBeGreaterThan(0);
  });
});

describe('launchPlatform', () => {
  it.each([
    ['linux', 'linux'],
    ['macos', 'macos'],
    ['windows', 'windows'],
    ['freebsd', 'other'],
    ['', 'other'],
  ])('reports %j as %j', (name, reported) => {
    expect(launchPlatform(name)).toBe(reported);
  });
});
