import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { toast } from 'sonner';
import { afterAll, afterEach } from 'vitest';
import { lazyViewsSettled } from '@/lib/lazyView';
import { removeFakeBridge } from './fakeBridge';

// A waited-for text is what a person would wait for; on a loaded two-core machine a first render
// of the charts can take longer than the library's one second.
configure({ asyncUtilTimeout: 5000 });

// jsdom has no layout: the kit's width query and the sliders' size observer need stand-ins.
// The query answers from window.innerWidth, which a test may set before rendering.
if (!window.matchMedia) {
  window.matchMedia = (query: string): MediaQueryList => {
    const max = /max-width:\s*(\d+)px/.exec(query);
    return {
      media: query,
      matches: max ? window.innerWidth <= Number(max[1]) : false,
      onchange: null,
      addEventListener: () => {},
      removeEventListener: () => {},
      addListener: () => {},
      removeListener: () => {},
      dispatchEvent: () => false,
    };
  };
}
if (!('ResizeObserver' in window)) {
  (window as { ResizeObserver?: unknown }).ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}

// Nor pointer capture or scrolling, which the kit's select list uses when it opens.
for (const [name, stand] of [
  ['hasPointerCapture', () => false],
  ['setPointerCapture', () => {}],
  ['releasePointerCapture', () => {}],
  ['scrollIntoView', () => {}],
] as const) {
  if (!(name in Element.prototype)) Object.defineProperty(Element.prototype, name, { value: stand, configurable: true });
}

afterEach(() => {
  // Sonner keeps its toasts in a module-wide list that the next test's toast area would show again.
  toast.dismiss();
  cleanup();
  removeFakeBridge();
});

// A view's code still loading when the file's tests end would be evaluated without a document.
afterAll(lazyViewsSettled);
