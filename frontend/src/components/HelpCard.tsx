import type { ComponentType } from 'react';
import {
  Crop,
  Download,
  Lightbulb,
  Merge,
  Radar,
  Scissors,
  ScissorsLineDashed,
  Split,
  Trash2,
  type LucideProps,
} from 'lucide-react';
import { HelpIllustration } from '@/components/HelpIllustration';
import { helpCardElementId, type HelpCard as HelpCardData, type HelpCardIcon } from '@/lib/helpCards';

export const helpCardIcons: Record<HelpCardIcon, ComponentType<LucideProps>> = {
  scissors: Scissors,
  'scissors-line-dashed': ScissorsLineDashed,
  crop: Crop,
  split: Split,
  'trash-2': Trash2,
  radar: Radar,
  merge: Merge,
  download: Download,
};

/** One tool explained: what it does, a drawing of it, the steps and a tip. */
export function HelpCard({ card }: { card: HelpCardData }) {
  const Icon = helpCardIcons[card.icon];
  return (
    <section
      id={helpCardElementId(card.id)}
      aria-labelledby={`${helpCardElementId(card.id)}-title`}
      className="flex flex-col gap-3 rounded-lg border bg-card p-4 text-card-foreground"
    >
      <div className="flex items-center gap-2">
        <Icon className="size-5 shrink-0 text-primary" aria-hidden="true" />
        <h3 id={`${helpCardElementId(card.id)}-title`} className="text-sm font-semibold">
          {card.title}
        </h3>
      </div>
      <p className="text-sm text-muted-foreground">{card.description}</p>
      <HelpIllustration id={card.id} />
      <ol className="list-decimal space-y-1 pl-5 text-sm text-muted-foreground">
        {card.steps.map((step, i) => (
          <li key={i}>{step}</li>
        ))}
      </ol>
      <div className="flex gap-2 rounded-md bg-muted/50 p-2.5">
        <Lightbulb className="mt-0.5 size-4 shrink-0 text-yellow-500" aria-hidden="true" />
        <p className="text-xs text-muted-foreground">{card.tip}</p>
      </div>
    </section>
  );
}
