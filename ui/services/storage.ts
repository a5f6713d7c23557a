// Web storage that never throws: a storage that is missing, disabled or full
// reads as absent and drops writes, so no feature fails because of it.

function localArea(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

function sessionArea(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.sessionStorage : null;
  } catch {
    return null;
  }
}

function read(area: Storage | null, key: string): string | null {
  try {
    return area ? area.getItem(key) : null;
  } catch {
    return null;
  }
}

function write(area: Storage | null, key: string, value: string): void {
  try {
    area?.setItem(key, value);
  } catch {
    // Quota or a disabled storage: the value is simply not kept.
  }
}

function remove(area: Storage | null, key: string): void {
  try {
    area?.removeItem(key);
  } catch {
    // Nothing to undo when the storage cannot be reached.
  }
}

export const readLocal = (key: string): string | null => read(localArea(), key);
export const writeLocal = (key: string, value: string): void => write(localArea(), key, value);
export const removeLocal = (key: string): void => remove(localArea(), key);

export const readSession = (key: string): string | null => read(sessionArea(), key);
export const writeSession = (key: string, value: string): void => write(sessionArea(), key, value);
export const removeSession = (key: string): void => remove(sessionArea(), key);
