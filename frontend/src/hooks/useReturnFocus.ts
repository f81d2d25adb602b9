import { useCallback, useRef } from 'react';

/** Where toasts live: a press there is no press outside a modal view, which stays open. */
export const TOAST_AREA = '[data-sonner-toaster]';

/**
 * Handlers for a modal view of the kit's dialog that is opened by no trigger of its own: the
 * element focused when it opened gets the focus back when it closes, as it would from a trigger.
 * The view's content must call them as its open and close auto-focus handlers.
 */
export function useReturnFocus() {
  const opener = useRef<HTMLElement | null>(null);
  const onOpenAutoFocus = useCallback(() => {
    const active = document.activeElement;
    opener.current = active instanceof HTMLElement && active !== document.body ? active : null;
  }, []);
  const onCloseAutoFocus = useCallback((event: Event) => {
    event.preventDefault();
    const target = opener.current;
    opener.current = null;
    // An opener that has gone meanwhile (a closed track's control) leaves the focus where it is.
    if (target?.isConnected) target.focus({ preventScroll: true });
  }, []);
  return { onOpenAutoFocus, onCloseAutoFocus };
}

/** For a modal view's outside-press handlers: a press on a toast keeps the view open. */
export function keepOpenOnToast(event: Event): void {
  const target = event.target;
  if (target instanceof Element && target.closest(TOAST_AREA)) event.preventDefault();
}
