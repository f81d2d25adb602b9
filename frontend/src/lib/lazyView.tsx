import { lazy, Suspense, useState, type ComponentType, type ReactNode } from 'react';

/** A view whose code is fetched the first time it is drawn or preloaded, whichever comes first. */
export interface LazyView<P extends object> {
  (props: P): ReactNode;
  /** Starts fetching the view's code; resolves once it is there, and never rejects. */
  preload(): Promise<void>;
}

const inFlight = new Set<Promise<unknown>>();

/**
 * Wraps a view that is not part of the first frame, so its code (and that of the libraries only it
 * uses) stays out of the start chunk. Until the code is there the fallback stands in its place.
 */
export function lazyView<P extends object>(
  load: () => Promise<ComponentType<P>>,
  fallback: ReactNode = null,
): LazyView<P> {
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  let loaded: ComponentType<P> | null = null;
  const fetchView = () => {
    if (loading === null) {
      const attempt = load().then((component) => {
        loaded = component;
        return { default: component };
      });
      loading = attempt;
      inFlight.add(attempt);
      const settle = () => inFlight.delete(attempt);
      attempt.then(settle, settle);
    }
    return loading;
  };
  const Loading = lazy(fetchView);
  const View = (props: P) => {
    // Code already there is drawn at once; each drawing keeps its choice, so it is never remounted.
    const [Shown] = useState(() => loaded ?? Loading);
    return (
      <Suspense fallback={fallback}>
        <Shown {...props} />
      </Suspense>
    );
  };
  View.preload = () =>
    fetchView().then(
      () => {},
      () => {},
    );
  return View;
}

/** How long after the first frame the page waits before it fetches code that the frame does not need. */
export const PRELOAD_DELAY_MS = 1500;

/**
 * Fetches views a moment after the page's start, so that the first use of one does not wait for
 * its code while the start itself does not pay for it. Returns the cancellation.
 */
export function preloadAfterStart(preload: () => Promise<void>): () => void {
  const timer = window.setTimeout(() => void preload(), PRELOAD_DELAY_MS);
  return () => window.clearTimeout(timer);
}

/** Resolves once every view fetch started so far has settled, those it starts meanwhile included. */
export async function lazyViewsSettled(): Promise<void> {
  while (inFlight.size > 0) await Promise.allSettled([...inFlight]);
}
