import type { ComponentProps } from 'react';
import { mergeClasses } from '@/lib/utils';

// The pulse moves in ten steps each way rather than smoothly: where the window is drawn without
// a graphics unit, every frame of a smooth pulse repaints the whole placeholder, and those frames
// took the page's thread from the very track data the placeholder waits for.
const PULSE = 'animate-[pulse_2s_steps(10,jump-none)_infinite]';

export function Skeleton({ className, ...props }: ComponentProps<'div'>) {
  return <div data-slot="skeleton" className={mergeClasses(PULSE, 'rounded-md bg-accent', className)} {...props} />;
}
