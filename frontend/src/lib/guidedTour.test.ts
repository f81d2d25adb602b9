import type { TFunction } from 'i18next';
import { buildTourSteps, removeTourLeftovers, tourOptions } from './guidedTour';

describe('guided tour', () => {
  it('puts every text into the popover escaped, as the popover reads markup', () => {
    const markup = '<img src=x onerror="alert(1)">';
    const t = ((key: string) => `${key} ${markup}`) as unknown as TFunction;
    const steps = buildTourSteps(t);
    const options = tourOptions(t, steps, () => {});
    const texts = [
      ...steps.flatMap((s) => [s.popover?.title, s.popover?.description]),
      options.nextBtnText,
      options.prevBtnText,
      options.doneBtnText,
    ];
    expect(texts).toHaveLength(15);
    for (const text of texts) {
      expect(text).toContain('&lt;img src=x onerror=&quot;alert(1)&quot;&gt;');
      expect(text).not.toContain('<');
    }
  });

  it('removes what an interrupted tour left, and nothing else', () => {
    document.body.innerHTML = `
      <div class="driver-overlay"></div>
      <div class="driver-popover kestrimondal-tour"></div>
      <div id="driver-dummy-element"></div>
      <main id="kept"><div id="target" class="driver-active-element driver-no-interaction flex"></div></main>`;
    document.body.classList.add('driver-active', 'driver-fade', 'driver-simple', 'dark');
    document.documentElement.classList.add('driver-active');

    removeTourLeftovers();
    expect(document.body.innerHTML.replace(/\s+/g, '')).toBe('<mainid="kept"><divid="target"class="flex"></div></main>');
    expect(document.body.className).toBe('dark');
    expect(document.documentElement.classList.contains('driver-active')).toBe(false);
    removeTourLeftovers();
    document.body.className = '';
    document.body.innerHTML = '';
  });
});
