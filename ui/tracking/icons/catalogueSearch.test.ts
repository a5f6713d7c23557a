import { describe, expect, it } from 'vitest';
import { emojiTooltip, iconTooltip, searchCatalogue } from './catalogueSearch';
import { EMOJI_CATEGORIES } from './emojiCategories';
import { EMOJI_KEYWORDS } from './emojiKeywords';
import { ALL_ICON_KEYS } from './iconCategories';
import { ICON_KEYWORDS } from './iconKeywords';

describe('catalogue search', () => {
  it.each([
    ['бег', ['running', 'run'], ['🏃']],
    ['run', ['running', 'run'], ['🏃']],
    ['RUN', ['running', 'run'], ['🏃']],
    ['пиво', ['beer'], ['🍺']],
    ['кролик', [], ['🐰']],
    ['zzqx', [], []],
  ])('"%s" finds icons %j and emoji %j', (text, icons, emoji) => {
    expect(searchCatalogue(text)).toEqual({ icons, emoji });
  });

  it('finds icons by key first and by Russian keywords, each key once in category order', () => {
    const coffee = searchCatalogue('coffee').icons;
    expect(coffee.slice(0, 4)).toEqual(['coffee', 'cafe', 'coffeebeans', 'coffeecup']);
    expect(searchCatalogue('кофе').icons).toEqual(['coffee', 'cafe']);
    // "calculator" sits in two categories but is listed once.
    expect(searchCatalogue('calculator').icons).toEqual(['calculator']);
  });

  it('finds the 70 flags and the two flag icons for "flag"', () => {
    const { icons, emoji } = searchCatalogue('flag');
    expect(icons).toEqual(['flag', 'flag2']);
    expect(emoji).toEqual(EMOJI_CATEGORIES.find((c) => c.name === 'Flags')?.emoji);
    expect(emoji).toHaveLength(70);
  });

  it('finds an emoji without keywords only by pasting it', () => {
    expect(searchCatalogue('🦄').emoji).toEqual(['🦄']);
    expect(EMOJI_KEYWORDS.has('🦄')).toBe(false);
  });

  it('uses keywords as tooltips, falling back to the key or the emoji', () => {
    expect(iconTooltip('home')).toBe('дом house building residence living квартира');
    expect(iconTooltip('home2')).toBe('home2');
    expect(emojiTooltip('😀')).toBe('grin smile happy face улыбка счастье');
    expect(emojiTooltip('🦄')).toBe('🦄');
  });
});

describe('catalogue data', () => {
  it('has keywords for 262 registry keys and 213 offered emoji', () => {
    const keys = new Set(ALL_ICON_KEYS);
    expect(Object.keys(ICON_KEYWORDS).filter((k) => keys.has(k))).toHaveLength(262);
    const offered = new Set(EMOJI_CATEGORIES.flatMap((c) => c.emoji));
    expect([...EMOJI_KEYWORDS.keys()].filter((e) => offered.has(e))).toHaveLength(213);
  });

  it('lists the emoji categories in order, with their sizes and first members', () => {
    const heads = EMOJI_CATEGORIES.map((c) => [
      c.name,
      c.emoji.length,
      c.emoji.slice(0, 6).join(' '),
    ]);
    expect(heads).toEqual([
      ['Smileys', 56, '😀 😃 😄 😁 😆 😅'],
      ['Emotions', 49, '😕 😟 🙁 ☹️ 😮 😯'],
      ['Gestures', 52, '👋 🤚 🖐️ ✋ 🖖 👌'],
      ['People', 51, '👶 👧 🧒 👦 👩 🧑'],
      ['Activities', 27, '🏃 🏃‍♀️ 🚶 🚶‍♀️ 🧎 🧎‍♀️'],
      ['Sports', 63, '⚽ 🏀 🏈 ⚾ 🥎 🎾'],
      ['Food', 68, '🍇 🍈 🍉 🍊 🍋 🍌'],
      ['Drinks', 55, '🍱 🍘 🍙 🍚 🍛 🍜'],
      ['Animals', 118, '🐶 🐱 🐭 🐹 🐰 🦊'],
      ['Nature', 27, '💐 🌸 💮 🏵️ 🌹 🥀'],
      ['Travel', 110, '🚗 🚕 🚙 🚌 🚎 🏎️'],
      ['Objects', 144, '⌚ 📱 📲 💻 ⌨️ 🖥️'],
      ['Work', 61, '💼 📁 📂 🗂️ 📅 📆'],
      ['Music', 29, '🎵 🎶 🎼 🎹 🥁 🪘'],
      ['Weather', 45, '🌍 🌎 🌏 🌐 🗺️ 🧭'],
      ['Symbols', 291, expect.any(String)],
      ['Flags', 70, '🏳️ 🏴 🏴‍☠️ 🏁 🚩 🏳️‍🌈'],
    ]);
  });
});
