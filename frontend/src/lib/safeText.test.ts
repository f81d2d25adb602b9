import i18next from 'i18next';
import { resources } from '@/translations';
import { escapeHtml, html, textElement } from './safeText';

const HOSTILE = '<img src=x onerror="window.__pwned=1">';

// What an API that takes markup would do with the string.
function parsed(markup: string): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = markup;
  return host;
}

const text = (root: HTMLElement) => root.textContent ?? '';
const title = (root: HTMLElement) => root.querySelector('span')?.title ?? '';

describe('safeText', () => {
  it.each([
    ['escapeHtml', () => parsed(escapeHtml(HOSTILE)), text],
    ['html`` with the name inside markup', () => parsed(html`<div class="row"><b>${HOSTILE}</b></div>`.toString()), text],
    ['html`` nested in html``', () => parsed(html`<p>${html`<span>${HOSTILE}</span>`}</p>`.toString()), text],
    ['a quoted attribute', () => parsed(html`<span title="${`" onmouseover="${HOSTILE}`}">t</span>`.toString()), title],
    ['textElement', () => textElement('div', { className: 'tip', children: [textElement('b', { text: HOSTILE })] }), text],
  ])('%s creates no element from a hostile track name', (_name, build, shown) => {
    const root = build();
    expect(root.querySelector('img')).toBeNull();
    expect(root.querySelectorAll('[onerror],[onmouseover]')).toHaveLength(0);
    expect(shown(root)).toContain(HOSTILE);
  });

  it('keeps the caller’s own markup', () => {
    const root = parsed(html`<b>${'Morning ride'}</b>`.toString());
    expect(root.querySelector('b')?.textContent).toBe('Morning ride');
  });

  it('escapes an interpolated translation, which i18next leaves raw', async () => {
    const t = i18next.createInstance();
    await t.init({
      lng: 'en',
      interpolation: { escapeValue: false },
      resources: { en: resources.en },
    });
    const raw = t.t('map.gradient_tooltip', { channel: HOSTILE });
    expect(raw).toContain('<img');
    expect(parsed(escapeHtml(raw)).querySelector('img')).toBeNull();
  });
});
