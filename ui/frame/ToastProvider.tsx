import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';

export type ToastVariant = 'info' | 'success' | 'error';

export const DEFAULT_TOAST_TIMEOUT_MS = 4000;

export type ShowToast = (message: string, variant?: ToastVariant, timeoutMs?: number) => void;

interface Toast {
  id: number;
  message: string;
  variant: ToastVariant;
}

const ToastContext = createContext<{ showToast: ShowToast } | null>(null);

export function ToastProvider({ children }: { children?: ComponentChildren }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(1);
  const timers = useRef(new Set<number>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) window.clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const showToast = useCallback<ShowToast>(
    (message, variant = 'info', timeoutMs = DEFAULT_TOAST_TIMEOUT_MS) => {
      const id = nextId.current++;
      setToasts((list) => [...list, { id, message, variant }]);
      const timer = window.setTimeout(() => {
        timers.current.delete(timer);
        setToasts((list) => list.filter((toast) => toast.id !== id));
      }, timeoutMs);
      timers.current.add(timer);
    },
    [],
  );

  const value = useMemo(() => ({ showToast }), [showToast]);
  return (
    <ToastContext.Provider value={value}>
      {children}
      <div class="toast-stack">
        {toasts.map((toast) => (
          <div
            key={toast.id}
            role="alert"
            class={`toast toast-${toast.variant}`}
            data-variant={toast.variant}
          >
            {toast.message}
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}

export function useToast(): { showToast: ShowToast } {
  const value = useContext(ToastContext);
  if (!value) throw new Error('useToast must be used inside ToastProvider');
  return value;
}
