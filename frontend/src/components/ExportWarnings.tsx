import { useState } from 'react';
import { useTranslation } from 'react-i18next';

export interface WarningGroup {
  text: string;
  count: number;
}

/** The warnings with each text once, in the order it first came, with how often it came. */
export function groupWarnings(warnings: readonly string[]): WarningGroup[] {
  const groups = new Map<string, WarningGroup>();
  for (const text of warnings) {
    const group = groups.get(text);
    if (group) group.count += 1;
    else groups.set(text, { text, count: 1 });
  }
  return [...groups.values()];
}

// A long list is laid out a stretch at a time: a track of many thousand points without times
// warns of every one, and the toast is measured as soon as it mounts.
export const WARNINGS_SHOWN_AT_FIRST = 50;
const WARNINGS_SHOWN_PER_PRESS = 500;

/**
 * An export's warnings as the warnings toast's description: a list that scrolls within a bounded
 * height, so the toast's title and the window under it stay in view however many there are.
 */
export function ExportWarnings({ warnings }: { warnings: readonly string[] }) {
  const { t } = useTranslation();
  const [groups] = useState(() => groupWarnings(warnings));
  const [shown, setShown] = useState(WARNINGS_SHOWN_AT_FIRST);
  const rest = groups.length - shown;
  return (
    // A press in the list scrolls or selects it, rather than starting the toast's swipe away.
    <div
      data-testid="export-warnings"
      tabIndex={0}
      className="max-h-36 overflow-y-auto overscroll-contain pr-1"
      onPointerDown={(event) => event.stopPropagation()}
    >
      <ul className="flex flex-col gap-1">
        {groups.slice(0, shown).map((group) => (
          <li key={group.text} className="break-words">
            {group.text}
            {group.count > 1 && (
              <span className="ml-1 font-semibold">{t('export.toasts.warning_repeated', { count: group.count })}</span>
            )}
          </li>
        ))}
      </ul>
      {rest > 0 && (
        <button
          type="button"
          className="mt-1 font-semibold underline underline-offset-2"
          onClick={() => setShown((n) => n + WARNINGS_SHOWN_PER_PRESS)}
        >
          {t('export.toasts.more_warnings', { count: rest })}
        </button>
      )}
    </div>
  );
}
