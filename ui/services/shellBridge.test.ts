import { afterEach, describe, expect, it } from 'vitest';
import { isInShell } from './shellBridge';

describe('isInShell', () => {
  afterEach(() => {
    delete window.__PLENTA_SHELL__;
  });

  it('follows the presence of the bridge object at call time', () => {
    expect(isInShell()).toBe(false);
    window.__PLENTA_SHELL__ = { invoke: async () => null };
    expect(isInShell()).toBe(true);
  });
});
