import { create } from 'zustand';
import type { ToolId } from './useEditingStore';

/** A card of the help panel: one per editing tool, and one for the export. */
export type HelpCardId = ToolId | 'export';

export interface OnboardingState {
  showWelcome: boolean;
  isTourActive: boolean;
  isHelpOpen: boolean;
  helpScrollTarget: HelpCardId | null;
  setShowWelcome: (show: boolean) => void;
  setTourActive: (active: boolean) => void;
  setHelpOpen: (open: boolean) => void;
  openHelpForTool: (id: HelpCardId) => void;
}

// The tour and the help panel cover the same ground and never run together: whichever starts
// last ends the other.
export const useOnboardingStore = create<OnboardingState>()((set) => ({
  showWelcome: false,
  isTourActive: false,
  isHelpOpen: false,
  helpScrollTarget: null,

  setShowWelcome: (show) => set({ showWelcome: show }),
  setTourActive: (active) => set(active ? { isTourActive: true, isHelpOpen: false } : { isTourActive: false }),
  setHelpOpen: (open) =>
    set(
      open
        ? { isHelpOpen: true, helpScrollTarget: null, isTourActive: false }
        : { isHelpOpen: false, helpScrollTarget: null },
    ),
  openHelpForTool: (id) => set({ isHelpOpen: true, helpScrollTarget: id, isTourActive: false }),
}));
