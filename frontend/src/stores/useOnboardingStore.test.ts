import { beforeEach, describe, expect, it } from 'vitest';
import { useOnboardingStore } from './useOnboardingStore';

const st = () => useOnboardingStore.getState();

beforeEach(() => useOnboardingStore.setState(useOnboardingStore.getInitialState(), true));

describe('useOnboardingStore', () => {
  it('ends a running tour when help opens', () => {
    st().setTourActive(true);
    st().setHelpOpen(true);
    expect(st()).toMatchObject({ isHelpOpen: true, isTourActive: false });
  });

  it('closes help when the tour starts, and leaves help alone when the tour stops', () => {
    st().setHelpOpen(true);
    st().setTourActive(true);
    expect(st()).toMatchObject({ isHelpOpen: false, isTourActive: true });
    st().setHelpOpen(true);
    st().setTourActive(false);
    expect(st()).toMatchObject({ isHelpOpen: true, isTourActive: false });
  });

  it('opens help at a tool card, and forgets the card when help is closed or reopened', () => {
    st().setTourActive(true);
    st().openHelpForTool('crop');
    expect(st()).toMatchObject({ isHelpOpen: true, helpScrollTarget: 'crop', isTourActive: false });
    st().setHelpOpen(false);
    expect(st()).toMatchObject({ isHelpOpen: false, helpScrollTarget: null });
    st().openHelpForTool('export');
    st().setHelpOpen(true);
    expect(st().helpScrollTarget).toBeNull();
  });

  it('closing help while the tour runs does not stop the tour', () => {
    st().setTourActive(true);
    st().setHelpOpen(false);
    expect(st().isTourActive).toBe(true);
  });
});
