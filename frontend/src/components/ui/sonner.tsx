import type { CSSProperties } from 'react';
import { CircleCheckIcon, InfoIcon, LoaderCircleIcon, OctagonXIcon, TriangleAlertIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Toaster as Sonner, type ToasterProps } from 'sonner';
import { useToastPlacement } from '@/hooks/useToastPlacement';

// Toasts are listed only by a toast area of their own name: naming this one otherwise while no
// room is free keeps them, timers stopped, until a view closes and leaves room.
const WAITING = 'waiting-for-room';

/** Below this width the toast's action goes under its text, which would otherwise be squeezed. */
const NARROW = 300;

/**
 * The application's one toast area, in the theme's popover colours. While a modal view is open,
 * the toasts sit where they hide none of it, or wait until it closes.
 */
export function Toaster(props: ToasterProps) {
  const { t } = useTranslation();
  const placement = useToastPlacement();
  const spot = placement.kind === 'shown' ? placement : null;
  return (
    <Sonner
      className={spot !== null && spot.width < NARROW ? 'toaster group toaster-narrow' : 'toaster group'}
      icons={{
        success: <CircleCheckIcon className="size-4" />,
        info: <InfoIcon className="size-4" />,
        warning: <TriangleAlertIcon className="size-4" />,
        error: <OctagonXIcon className="size-4" />,
        loading: <LoaderCircleIcon className="size-4 animate-spin" />,
      }}
      style={
        {
          '--normal-bg': 'var(--popover)',
          '--normal-text': 'var(--popover-foreground)',
          '--normal-border': 'var(--border)',
          '--border-radius': 'var(--radius)',
          ...(spot !== null && { '--width': `${spot.width}px` }),
        } as CSSProperties
      }
      toastOptions={{ closeButtonAriaLabel: t('common.close') }}
      {...props}
      {...(spot === null ? { id: WAITING } : { position: spot.position, ...(spot.offset && { offset: spot.offset }) })}
    />
  );
}
