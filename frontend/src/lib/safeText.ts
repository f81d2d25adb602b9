// The one way from outside text (track names, paths, native messages, interpolated translations,
// which i18next leaves unescaped) into an API that reads markup: the map's tooltips, the tour's
// popovers, any rich toast. Such an API gets either a string built here, where every inserted
// value is escaped, or DOM nodes whose text is set as text. React children need none of this.

const ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

/** The value as text that markup shows literally, safe in element content and quoted attributes. */
export function escapeHtml(value: unknown): string {
  return String(value ?? '').replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

/**
 * A markup string whose literal parts are the caller's own and whose every inserted value is
 * escaped: html`<b>${track.name}</b>`. The only way to put a value in unescaped is to build it
 * with html`` itself.
 */
export function html(strings: TemplateStringsArray, ...values: unknown[]): SafeHtml {
  let out = strings[0];
  values.forEach((value, i) => {
    out += (value instanceof SafeHtml ? value.toString() : escapeHtml(value)) + strings[i + 1];
  });
  return new SafeHtml(out);
}

/** Markup built by html``; its text is ready for an API that takes markup. */
export class SafeHtml {
  constructor(private readonly markup: string) {}
  toString(): string {
    return this.markup;
  }
}

export interface TextElementOptions {
  className?: string;
  /** Set as text: never parsed as markup. */
  text?: string;
  children?: Node[];
}

/** An element whose content is text nodes and the given child nodes only. */
export function textElement<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  { className, text, children = [] }: TextElementOptions = {},
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.append(document.createTextNode(text));
  element.append(...children);
  return element;
}
