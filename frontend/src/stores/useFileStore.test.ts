import { beforeEach, describe, expect, it } from 'vitest';
import { summary } from '@/test/records';
import { useFileStore } from './useFileStore';

const ids = () => useFileStore.getState().files.map((f) => f.id);
const selected = () => useFileStore.getState().selectedFileId;

function open(...names: string[]) {
  for (const n of names) useFileStore.getState().addFile(summary(n));
}

beforeEach(() => useFileStore.setState(useFileStore.getInitialState(), true));

describe('useFileStore', () => {
  it('starts empty with the sidebar open', () => {
    expect(useFileStore.getState()).toMatchObject({ files: [], selectedFileId: null, sidebarOpen: true });
  });

  it('appends and selects each added file', () => {
    open('A', 'B');
    expect(ids()).toEqual(['A', 'B']);
    expect(selected()).toBe('B');
  });

  it('keeps the selection when an unselected file is removed, clears it for the selected one', () => {
    open('A', 'B', 'C');
    useFileStore.getState().selectFile('A');
    useFileStore.getState().removeFile('B');
    expect(ids()).toEqual(['A', 'C']);
    expect(selected()).toBe('A');
    useFileStore.getState().removeFile('A');
    expect(ids()).toEqual(['C']);
    expect(selected()).toBeNull();
  });

  it('replaces an updated file in place and ignores an unknown one', () => {
    open('A', 'B', 'C');
    useFileStore.getState().selectFile('C');
    useFileStore.getState().updateFile(summary('B', { name: 'renamed' }));
    useFileStore.getState().updateFile(summary('Z'));
    const s = useFileStore.getState();
    expect(ids()).toEqual(['A', 'B', 'C']);
    expect(s.files[1].name).toBe('renamed');
    expect(s.selectedFileId).toBe('C');
  });

  it('puts the parts of a split at the end and selects part 1', () => {
    open('A', 'B', 'C');
    useFileStore.getState().handleSplit('B', summary('B1'), summary('B2'));
    expect(ids()).toEqual(['A', 'C', 'B1', 'B2']);
    expect(selected()).toBe('B1');
  });

  it('joins the parts again on an undone split', () => {
    open('A', 'B1', 'C', 'B2');
    useFileStore.getState().handleUndoSplit('B1', 'B2', summary('B'));
    expect(ids()).toEqual(['A', 'C', 'B']);
    expect(selected()).toBe('B');
  });

  it('replaces both sources of a merge with the merged track', () => {
    open('A', 'B', 'C');
    useFileStore.getState().handleMerge('C', 'A', summary('M'));
    expect(ids()).toEqual(['B', 'M']);
    expect(selected()).toBe('M');
  });

  it('restores the sources of an undone merge in the order given, selecting the first', () => {
    open('X', 'M');
    useFileStore.getState().handleUndoMerge('M', [summary('P'), summary('S')]);
    expect(ids()).toEqual(['X', 'P', 'S']);
    expect(selected()).toBe('P');
  });

  it('leaves nothing selected when an undone merge restores no track', () => {
    open('X', 'M');
    useFileStore.getState().handleUndoMerge('M', []);
    expect(ids()).toEqual(['X']);
    expect(selected()).toBeNull();
  });

  it('toggles the sidebar', () => {
    useFileStore.getState().setSidebarOpen(false);
    expect(useFileStore.getState().sidebarOpen).toBe(false);
  });
});
