import { create } from 'zustand';
import type { Channel } from '@/lib/channels';

/** Every channel can colour the map's line. */
export type GradientChannel = Channel;

export type HoverSource = 'map' | 'chart';

export interface ViewState {
  hoverPointIndex: number | null;
  hoverDistance: number | null;
  hoverSource: HoverSource | null;
  activeGradientChannel: GradientChannel;
  setHoverPoint: (index: number | null, distance: number | null, source: HoverSource | null) => void;
  clearHover: () => void;
  setActiveGradientChannel: (channel: GradientChannel) => void;
}

export const useViewStore = create<ViewState>()((set) => ({
  hoverPointIndex: null,
  hoverDistance: null,
  hoverSource: null,
  activeGradientChannel: 'elevation',

  setHoverPoint: (index, distance, source) =>
    set({ hoverPointIndex: index, hoverDistance: distance, hoverSource: source }),
  clearHover: () => set({ hoverPointIndex: null, hoverDistance: null, hoverSource: null }),
  setActiveGradientChannel: (channel) => set({ activeGradientChannel: channel }),
}));
