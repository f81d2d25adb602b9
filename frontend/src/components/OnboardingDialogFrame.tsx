import type { ReactNode } from 'react';
import * as DialogPrimitive from '@radix-ui/react-dialog';
import { mergeClasses } from '@/lib/utils';

export interface OnboardingDialogFrameProps {
  icon: ReactNode;
  title: string;
  description: string;
  /** The dialog's buttons; one of them must be chosen, as nothing else closes it. */
  children: ReactNode;
  className?: string;
}

const refuse = (event: Event) => event.preventDefault();

/** The card over a dimmed window that the welcome and post-tour dialogs share. */
export function OnboardingDialogFrame({ icon, title, description, children, className }: OnboardingDialogFrameProps) {
  return (
    <DialogPrimitive.Root open>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/60 animate-in fade-in-0 duration-300" />
        <DialogPrimitive.Content
          data-slot="onboarding-dialog"
          data-modal-view=""
          onEscapeKeyDown={refuse}
          onPointerDownOutside={refuse}
          onInteractOutside={refuse}
          className={mergeClasses(
            'fixed top-1/2 left-1/2 z-50 flex max-h-[calc(100dvh-2rem)] w-full max-w-md -translate-x-1/2 -translate-y-1/2 flex-col items-center gap-4 overflow-y-auto rounded-xl border bg-card p-8 text-center text-card-foreground shadow-lg animate-in zoom-in-95 fade-in-0 duration-300',
            className,
          )}
        >
          <div className="flex size-16 items-center justify-center rounded-full bg-primary/10 text-primary">{icon}</div>
          <DialogPrimitive.Title className="text-2xl font-semibold">{title}</DialogPrimitive.Title>
          <DialogPrimitive.Description className="text-sm text-muted-foreground">{description}</DialogPrimitive.Description>
          <div className="mt-2 flex w-full flex-col gap-3 sm:flex-row sm:justify-center">{children}</div>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
