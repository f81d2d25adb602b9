// No window shows more of a name on one line than this many characters. A longer name is cut
// before it reaches the page's layout, which measures and shapes all the text it is given, on
// every layout of the view, however little of it the view shows.
export const SHOWN_NAME_LENGTH = 400;

/**
 * A track's name as the views show it: whole where it is short enough for any window, else its
 * start and an ellipsis, never between the halves of a character beyond the basic plane; each
 * view then cuts it to what fits.
 */
export function shownName(name: string): string {
  if (name.length <= SHOWN_NAME_LENGTH) return name;
  let end = SHOWN_NAME_LENGTH;
  const last = name.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end--;
  return `${name.slice(0, end)}…`;
}
