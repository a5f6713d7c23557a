import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useToast } from '../../frame/ToastProvider';
import { readLocal, removeLocal, writeLocal } from '../storage';
import { LocalKeys } from '../storageKeys';
import { useAuthServices } from './AuthProvider';

export const RESEND_COOLDOWN_MS = 60_000;
const TICK_MS = 1000;

export interface ResendVerificationValue {
  resendLoading: boolean;
  /** Whole seconds left, 0 when none. */
  resendCooldown: number;
  canResend: boolean;
  resendVerificationEmail(email: string): Promise<void>;
}

/** Seconds left of a cooldown that ends at `endMs`, never negative. */
export function remainingCooldownSeconds(endMs: number, nowMs: number): number {
  return Math.max(0, Math.ceil((endMs - nowMs) / 1000));
}

function storedCooldownEnd(): number | null {
  const text = readLocal(LocalKeys.resendVerificationCooldown);
  if (text === null || !/^\d+$/.test(text.trim())) return null;
  return Number(text);
}

const ResendContext = createContext<ResendVerificationValue | null>(null);

export function ResendVerificationProvider({ children }: { children?: ComponentChildren }) {
  const { api } = useAuthServices();
  const { showToast } = useToast();
  const [resendLoading, setResendLoading] = useState(false);
  const [cooldownEnd, setCooldownEnd] = useState<number | null>(() => {
    const end = storedCooldownEnd();
    if (end !== null && remainingCooldownSeconds(end, Date.now()) > 0) return end;
    removeLocal(LocalKeys.resendVerificationCooldown);
    return null;
  });
  const [resendCooldown, setResendCooldown] = useState(() =>
    cooldownEnd === null ? 0 : remainingCooldownSeconds(cooldownEnd, Date.now()),
  );
  const loadingRef = useRef(false);

  // Each tick reads the clock, so a sleeping machine or a throttled hidden window never drifts.
  useEffect(() => {
    if (cooldownEnd === null) return;
    const tick = () => {
      const left = remainingCooldownSeconds(cooldownEnd, Date.now());
      setResendCooldown(left);
      if (left === 0) {
        removeLocal(LocalKeys.resendVerificationCooldown);
        setCooldownEnd(null);
      }
    };
    tick();
    const timer = window.setInterval(tick, TICK_MS);
    return () => window.clearInterval(timer);
  }, [cooldownEnd]);

  const resendVerificationEmail = useCallback(
    async (email: string) => {
      if (!email || resendCooldown > 0 || loadingRef.current) return;
      loadingRef.current = true;
      setResendLoading(true);
      try {
        await api.resendVerificationEmail(email);
        showToast('Verification email sent! Please check your inbox.', 'success');
        const end = Date.now() + RESEND_COOLDOWN_MS;
        writeLocal(LocalKeys.resendVerificationCooldown, String(end));
        setResendCooldown(RESEND_COOLDOWN_MS / 1000);
        setCooldownEnd(end);
      } catch (error) {
        console.error('Failed to resend verification email:', error);
        const message = error instanceof Error && error.message ? error.message : null;
        showToast(message ?? 'Failed to send verification email. Please try again.', 'error');
      } finally {
        loadingRef.current = false;
        setResendLoading(false);
      }
    },
    [api, showToast, resendCooldown],
  );

  const value = useMemo(
    () => ({
      resendLoading,
      resendCooldown,
      canResend: resendCooldown === 0 && !resendLoading,
      resendVerificationEmail,
    }),
    [resendLoading, resendCooldown, resendVerificationEmail],
  );
  return <ResendContext.Provider value={value}>{children}</ResendContext.Provider>;
}

export function useResendVerification(): ResendVerificationValue {
  const value = useContext(ResendContext);
  if (!value)
    throw new Error('useResendVerification must be used inside ResendVerificationProvider');
  return value;
}
