import { SHOWN_NAME_LENGTH, shownName } from './shownName';

describe('shownName', () => {
  const long = 'Morning ride '.repeat(100_000);
  it.each<[string, string, string]>([
    ['a short name whole', 'Morning Ride', 'Morning Ride'],
    ['a name of the most characters whole', 'x'.repeat(SHOWN_NAME_LENGTH), 'x'.repeat(SHOWN_NAME_LENGTH)],
    ['a longer name cut with an ellipsis', long, `${long.slice(0, SHOWN_NAME_LENGTH)}…`],
    // An emoji whose halves would straddle the cut goes whole.
    ['a cut before a character beyond the basic plane', `${'x'.repeat(SHOWN_NAME_LENGTH - 1)}🚴 and on`, `${'x'.repeat(SHOWN_NAME_LENGTH - 1)}…`],
  ])('shows %s', (_name, name, shown) => {
    expect(shownName(name)).toBe(shown);
  });
});
