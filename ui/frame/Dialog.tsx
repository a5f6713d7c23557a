import type { ComponentChildren } from 'preact';
import { useEffect, useId } from 'preact/hooks';
import { useRegisterDialog } from './DialogProvider';
import { CloseIcon } from './icons';

interface DialogProps {
  open: boolean;
  onClose(): void;
  title: ComponentChildren;
  /** Used by the dialog registry; defaults to a generated one. */
  id?: string;
  children?: ComponentChildren;
}

/** A modal dialog: Escape, the backdrop and the close button close it. */
export function Dialog({ open, onClose, title, id, children }: DialogProps) {
  const generated = useId();
  const dialogId = id ?? generated;
  useRegisterDialog(dialogId, open, onClose);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onClose]);

  if (!open) return null;
  const titleId = `${dialogId}-title`;
  return (
    <div class="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div class="dialog card" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div class="dialog-header">
          <h2 id={titleId} class="dialog-title">
            {title}
          </h2>
          <button type="button" class="icon-button" aria-label="Close" onClick={onClose}>
            <CloseIcon size={18} />
          </button>
        </div>
        <div class="dialog-body">{children}</div>
      </div>
    </div>
  );
}
