import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { commandErrorText, isCommandError } from './nativeCommands';

describe('commandErrorText', () => {
  it('gives the native text of an error of a kind the caller shows', () => {
    expect(commandErrorText({ ParseError: 'Not a valid GPX file' }, ['ParseError'], 'fallback')).toBe('Not a valid GPX file');
    expect(commandErrorText({ IoError: 'gone' }, ['ExportError', 'IoError'], 'fallback')).toBe('gone');
  });

  it('falls back for another kind, a plain-text refusal and anything else', () => {
    expect(commandErrorText({ EditError: 'x' }, ['ParseError', 'IoError'], 'fallback')).toBe('fallback');
    expect(commandErrorText('missing argument', ['ParseError'], 'fallback')).toBe('fallback');
    expect(commandErrorText(null, ['ParseError'], 'fallback')).toBe('fallback');
    expect(commandErrorText(undefined, ['ParseError'], 'fallback')).toBe('fallback');
    expect(commandErrorText({ ParseError: 'bad' }, [], 'fallback')).toBe('fallback');
  });

  it('tells an error of a kind from others', () => {
    expect(isCommandError({ IoError: 'gone' }, 'IoError')).toBe(true);
    expect(isCommandError({ ParseError: 'bad' }, 'IoError')).toBe(false);
    expect(isCommandError('IoError', 'IoError')).toBe(false);
    expect(isCommandError(null, 'IoError')).toBe(false);
  });
});

describe('the bindings', () => {
  it('are imported through this module alone', () => {
    const root = join(__dirname, '..');
    const offenders: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        const shown = relative(root, path);
        // The generated module and its own test stand beside each other.
        if (statSync(path).isDirectory()) {
          if (shown !== 'bindings') walk(path);
        } else if (/\.tsx?$/.test(name) && shown !== join('lib', 'nativeCommands.ts')) {
          if (/from\s*['"][^'"]*\/bindings(\/[^'"]*)?['"]/.test(readFileSync(path, 'utf8'))) offenders.push(shown);
        }
      }
    };
    walk(root);
    expect(offenders).toEqual([]);
  });
});
