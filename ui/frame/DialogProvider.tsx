import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useMemo, useRef } from 'preact/hooks';

export interface DialogRegistry {
  /** Records an open dialog; the returned operation removes it again. */
  register(id: string, close: () => void): () => void;
  /** Closes the most recently opened dialog; false when none is open. */
  closeTopDialog(): boolean;
}

export function createDialogRegistry(): DialogRegistry {
  const open: { id: string; close: () => void }[] = [];
  return {
    register(id, close) {
      const entry = { id, close };
      open.push(entry);
      return () => {
        const index = open.indexOf(entry);
        if (index >= 0) open.splice(index, 1);
      };
    },
    closeTopDialog() {
      const top = open.pop();
      if (!top) return false;
      top.close();
      return true;
    },
  };
}

const DialogContext = createContext<DialogRegistry | null>(null);

export function DialogProvider({ children }: { children?: ComponentChildren }) {
  const registry = useMemo(createDialogRegistry, []);
  return <DialogContext.Provider value={registry}>{children}</DialogContext.Provider>;
}

export function useDialogs(): DialogRegistry {
  const value = useContext(DialogContext);
  if (!value) throw new Error('useDialogs must be used inside DialogProvider');
  return value;
}

/** Keeps a dialog in the registry for as long as it is open. */
export function useRegisterDialog(id: string, open: boolean, close: () => void): void {
  const registry = useContext(DialogContext);
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    if (!open || !registry) return;
    return registry.register(id, () => closeRef.current());
  }, [registry, id, open]);
}
