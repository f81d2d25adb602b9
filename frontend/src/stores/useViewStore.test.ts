import { beforeEach, describe, expect, it } from 'vitest';
import { useViewStore } from './useViewStore';

const st = () => useViewStore.getState();

beforeEach(() => useViewStore.setState(useViewStore.getInitialState(), true));

describe('useViewStore', () => {
  it('sets and clears the hover point without touching the gradient channel', () => {
    expect(st().activeGradientChannel).toBe('elevation');
    st().setActiveGradientChannel('heart_rate');
    st().setHoverPoint(12, 345.6, 'map');
    expect(st()).toMatchObject({ hoverPointIndex: 12, hoverDistance: 345.6, hoverSource: 'map' });
    st().clearHover();
    expect(st()).toMatchObject({
      hoverPointIndex: null,
      hoverDistance: null,
      hoverSource: null,
      activeGradientChannel: 'heart_rate',
    });
  });
});
