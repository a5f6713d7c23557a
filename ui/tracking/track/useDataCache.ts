import { useEffect, useState } from 'preact/hooks';
import type { DataCache, DataCacheState } from '../../services/dataCache';

/** A slice of the data cache; re-renders only when the slice itself changes. */
export function useCacheSlice<T>(cache: DataCache, select: (state: DataCacheState) => T): T {
  const [value, setValue] = useState(() => select(cache.value));
  useEffect(() => {
    const update = (state: DataCacheState) => {
      const next = select(state);
      setValue((current) => (Object.is(current, next) ? current : next));
    };
    update(cache.value);
    return cache.subscribe(update);
    // The selector is a pure function of the state; a new closure need not resubscribe.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cache]);
  return value;
}
