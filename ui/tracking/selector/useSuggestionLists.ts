import { useEffect, useMemo, useState } from 'preact/hooks';
import { getClientServices } from '../../services/clientServices';
import type { SuggestionLists } from './selectorItems';
import { suggestionCacheFor, type SuggestionCache, type SuggestionSource } from './suggestionCache';

export function useSuggestionCache(source: SuggestionSource | undefined): SuggestionCache {
  return useMemo(() => suggestionCacheFor(source ?? getClientServices().api), [source]);
}

interface Settled {
  recent: boolean;
  aroundNow: boolean;
  nextAfter: boolean;
}

function readLists(cache: SuggestionCache, contextActivityId: number | null): SuggestionLists {
  return {
    recent: cache.getRecent(),
    aroundNow: cache.getAroundNow(),
    nextAfter: cache.getNextAfter(contextActivityId),
    contextActivityId,
  };
}

function cachedSettled(lists: SuggestionLists): Settled {
  return {
    recent: lists.recent !== undefined,
    aroundNow: lists.aroundNow !== undefined,
    nextAfter: lists.nextAfter !== undefined,
  };
}

/**
 * The suggestion lists as the cache holds them now, refreshed through the cache rule each
 * time `active` turns on. `loading` holds until every list was cached or its request settled.
 */
export function useSuggestionLists(
  cache: SuggestionCache,
  contextActivityId: number | null,
  active: boolean,
): { lists: SuggestionLists; loading: boolean } {
  const [lists, setLists] = useState(() => readLists(cache, contextActivityId));
  const [settled, setSettled] = useState(() => cachedSettled(lists));

  useEffect(() => {
    if (!active) return undefined;
    let live = true;
    const initial = readLists(cache, contextActivityId);
    setLists(initial);
    setSettled(cachedSettled(initial));
    const follow = (key: keyof Settled, request: Promise<unknown>) => {
      const done = () => {
        if (!live) return;
        setLists(readLists(cache, contextActivityId));
        setSettled((previous) => ({ ...previous, [key]: true }));
      };
      // A failure was logged by the cache; the groups are built from what is there.
      request.then(done, done);
    };
    follow('recent', cache.loadRecent());
    follow('aroundNow', cache.loadAroundNow());
    follow('nextAfter', cache.loadNextAfter(contextActivityId));
    return () => {
      live = false;
    };
  }, [cache, contextActivityId, active]);

  const current =
    lists.contextActivityId === contextActivityId ? lists : readLists(cache, contextActivityId);
  return {
    lists: current,
    loading: active && !(settled.recent && settled.aroundNow && settled.nextAfter),
  };
}
