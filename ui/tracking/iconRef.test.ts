import { describe, expect, it } from 'vitest';
import { classifyIconReference } from './iconRef';

describe('classifyIconReference', () => {
  it.each([
    ['a registry key', 'icon:briefcase', { kind: 'glyph', key: 'briefcase' }],
    [
      'an unknown key is still a glyph reference',
      'icon:no-such-key',
      { kind: 'glyph', key: 'no-such-key' },
    ],
    ['the flag of Germany', '\u{1F1E9}\u{1F1EA}', { kind: 'flag', countryCode: 'de' }],
    ['a flag followed by more text', '\u{1F1FA}\u{1F1F8}!', { kind: 'flag', countryCode: 'us' }],
    ['a single regional indicator is text', '\u{1F1E9}', { kind: 'text', text: '\u{1F1E9}' }],
    [
      'an indicator then another emoji is text',
      '\u{1F1E9}\u{1F600}',
      { kind: 'text', text: '\u{1F1E9}\u{1F600}' },
    ],
    ['an emoji', '\u{1F3C3}', { kind: 'text', text: '\u{1F3C3}' }],
    ['plain text', 'ab', { kind: 'text', text: 'ab' }],
    ['empty', '', { kind: 'none' }],
    ['null', null, { kind: 'none' }],
  ])('%s', (_name, icon, expected) => {
    expect(classifyIconReference(icon)).toEqual(expected);
  });
});
