import { render, screen, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { Toaster } from '@/components/ui/sonner';
import { i18n, i18nReady } from '@/i18n';
import { useFileStore } from '@/stores/useFileStore';
import { installFakeBridge } from '@/test/fakeBridge';
import { summary } from '@/test/records';
import { REMEMBERED_VIEW_KEY, VIEW_RESTARTED_QUERY, restoredFiles, useRestoredView } from './useRestoredView';

const RESTARTED_TOAST = 'The view stopped unexpectedly and was restarted. Your open tracks are kept.';

function Page() {
  useRestoredView();
  return <Toaster />;
}

function renderPage() {
  return render(
    <I18nextProvider i18n={i18n}>
      <Page />
    </I18nextProvider>,
  );
}

const ids = () => useFileStore.getState().files.map((f) => f.id);

beforeEach(async () => {
  await i18nReady;
  await i18n.changeLanguage('en');
  useFileStore.setState(useFileStore.getInitialState(), true);
  sessionStorage.clear();
  window.history.replaceState(null, '', '/');
});

describe('restoredFiles', () => {
  const open = [summary('c'), summary('a'), summary('b')];
  it.each([
    ['the remembered order and selection', { order: ['a', 'b', 'c'], selected: 'b' }, ['a', 'b', 'c'], 'b'],
    ['tracks not remembered after the others', { order: ['b'], selected: null }, ['b', 'c', 'a'], 'b'],
    ['a selection no longer open: the first', { order: ['a', 'gone', 'c'], selected: 'gone' }, ['a', 'c', 'b'], 'a'],
    ['nothing remembered: the native order', { order: [], selected: null }, ['c', 'a', 'b'], 'c'],
  ])('%s', (_what, remembered, order, selected) => {
    const restored = restoredFiles(open, remembered);
    expect(restored.files.map((f) => f.id)).toEqual(order);
    expect(restored.selectedFileId).toBe(selected);
  });

  it('selects nothing when nothing is open', () => {
    expect(restoredFiles([], { order: ['a'], selected: 'a' })).toEqual({ files: [], selectedFileId: null });
  });
});

describe('useRestoredView', () => {
  it('after a restart lists the native tracks as they were, selects the same one and says the view was restarted', async () => {
    const fake = installFakeBridge();
    fake.on('list_files', () => [summary('b'), summary('a'), summary('c')]);
    sessionStorage.setItem(REMEMBERED_VIEW_KEY, JSON.stringify({ order: ['a', 'b', 'c'], selected: 'b' }));
    window.history.replaceState(null, '', `/?${VIEW_RESTARTED_QUERY}`);
    renderPage();
    expect(await screen.findByText(RESTARTED_TOAST, undefined, { timeout: 10_000 })).toBeVisible();
    expect(ids()).toEqual(['a', 'b', 'c']);
    expect(useFileStore.getState().selectedFileId).toBe('b');
  });

  it('remembers the list as it changes, so that a later restart finds it', async () => {
    const fake = installFakeBridge();
    fake.on('list_files', () => []);
    renderPage();
    await waitFor(() => expect(fake.callsOf('list_files')).not.toHaveLength(0));
    useFileStore.getState().addFile(summary('x'));
    useFileStore.getState().addFile(summary('y'));
    useFileStore.getState().selectFile('x');
    expect(JSON.parse(sessionStorage.getItem(REMEMBERED_VIEW_KEY) ?? 'null')).toEqual({ order: ['x', 'y'], selected: 'x' });
    expect(screen.queryByText(RESTARTED_TOAST)).toBeNull();
  });

  it('keeps tracks imported before the native list arrives, and starts empty when the list fails', async () => {
    const fake = installFakeBridge();
    let answer: (value: unknown) => void = () => {};
    fake.on('list_files', () => new Promise((resolve) => (answer = resolve)));
    sessionStorage.setItem(REMEMBERED_VIEW_KEY, '{not json');
    renderPage();
    await waitFor(() => expect(fake.callsOf('list_files')).toHaveLength(1));
    useFileStore.getState().addFile(summary('new'));
    answer([summary('new'), summary('old')]);
    await new Promise((r) => setTimeout(r, 0));
    expect(ids()).toEqual(['new']);

    useFileStore.setState(useFileStore.getInitialState(), true);
    fake.on('list_files', () => {
      throw { type: 'IoError', message: 'no' };
    });
    renderPage();
    await waitFor(() => expect(fake.callsOf('list_files')).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 0));
    expect(ids()).toEqual([]);
  });
});
