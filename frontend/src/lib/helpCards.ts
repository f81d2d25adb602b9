import type { TFunction } from 'i18next';
import type { HelpCardId } from '@/stores/useOnboardingStore';
import { helpCardKey, helpCardStepKey } from '@/translations';

/** The icons the cards name; each is drawn by the panel from its own set. */
export type HelpCardIcon =
  | 'scissors'
  | 'scissors-line-dashed'
  | 'crop'
  | 'split'
  | 'trash-2'
  | 'radar'
  | 'merge'
  | 'download';

export interface HelpCard {
  id: HelpCardId;
  title: string;
  description: string;
  tip: string;
  icon: HelpCardIcon;
  steps: string[];
}

// The seven tools in the toolbar's order, then the export, which only scrolling reaches.
const CARDS: { id: HelpCardId; icon: HelpCardIcon; steps: number }[] = [
  { id: 'trim-start', icon: 'scissors', steps: 4 },
  { id: 'trim-end', icon: 'scissors-line-dashed', steps: 4 },
  { id: 'crop', icon: 'crop', steps: 5 },
  { id: 'split', icon: 'split', steps: 4 },
  { id: 'remove-points', icon: 'trash-2', steps: 4 },
  { id: 'spike-detection', icon: 'radar', steps: 4 },
  { id: 'merge', icon: 'merge', steps: 4 },
  { id: 'export', icon: 'download', steps: 3 },
];

/** The element id of a card, the target of a scroll to it. */
export function helpCardElementId(id: string): string {
  return `help-${id}`;
}

/** The eight cards in the current language. */
export function buildHelpCards(t: TFunction): HelpCard[] {
  return CARDS.map(({ id, icon, steps }) => {
    return {
      id,
      icon,
      title: t(helpCardKey(id, 'title')),
      description: t(helpCardKey(id, 'description')),
      tip: t(helpCardKey(id, 'tip')),
      steps: Array.from({ length: steps }, (_, i) => t(helpCardStepKey(id, i + 1))),
    };
  });
}
