import { mergeClasses } from './utils';

describe('mergeClasses', () => {
  it.each([
    ['later height wins', ['h-9 px-4', 'h-12'], 'px-4 h-12'],
    ['later inner spacing wins over an axis', ['px-4 py-2', 'p-0'], 'p-0'],
    ['objects count their true keys', ['a', { b: true, c: false }, ['d', null, undefined]], 'a b d'],
    ['unrelated utilities are kept in order', ['text-sm', 'font-medium'], 'text-sm font-medium'],
  ])('%s', (_name, input, expected) => {
    expect(mergeClasses(...(input as Parameters<typeof mergeClasses>))).toBe(expected);
  });
});
