import { useEffect, useRef } from 'preact/hooks';

export const CAPTCHA_SCRIPT_URL =
  'https://challenges.cloudflare.com/turnstile/v0/api.js?render=explicit';
export const CAPTCHA_EXPIRED = 'Verification expired. Please verify again.';
export const CAPTCHA_FAILED = 'Verification failed. Please try again.';

interface CaptchaApi {
  render(element: HTMLElement, options: Record<string, unknown>): string;
  remove(widgetId: string): void;
}

let captchaScript: Promise<CaptchaApi> | null = null;

function loadCaptcha(): Promise<CaptchaApi> {
  const present = (window as unknown as { turnstile?: CaptchaApi }).turnstile;
  if (present) return Promise.resolve(present);
  captchaScript ??= new Promise<CaptchaApi>((resolve, reject) => {
    const script = document.createElement('script');
    script.src = CAPTCHA_SCRIPT_URL;
    script.async = true;
    script.onload = () => {
      const api = (window as unknown as { turnstile?: CaptchaApi }).turnstile;
      if (api) resolve(api);
      else reject(new Error('Captcha is not available'));
    };
    script.onerror = () => {
      captchaScript = null;
      reject(new Error('Captcha is not available'));
    };
    document.head.appendChild(script);
  });
  return captchaScript;
}

interface CaptchaWidgetProps {
  siteKey: string;
  /** A fresh token, or null when the held one is no longer usable. */
  onToken(token: string | null): void;
  onMessage(message: string): void;
}

/** The captcha service's invisible widget; renders nothing without a site key. */
export function CaptchaWidget({ siteKey, onToken, onMessage }: CaptchaWidgetProps) {
  const container = useRef<HTMLDivElement>(null);
  const callbacks = useRef({ onToken, onMessage });
  callbacks.current = { onToken, onMessage };

  useEffect(() => {
    if (!siteKey || !container.current) return;
    let rendered: { api: CaptchaApi; id: string } | null = null;
    let cancelled = false;
    loadCaptcha()
      .then((api) => {
        if (cancelled || !container.current) return;
        const id = api.render(container.current, {
          sitekey: siteKey,
          theme: 'light',
          size: 'invisible',
          callback: (token: string) => callbacks.current.onToken(token),
          'expired-callback': () => {
            callbacks.current.onToken(null);
            callbacks.current.onMessage(CAPTCHA_EXPIRED);
          },
          'error-callback': () => {
            callbacks.current.onToken(null);
            callbacks.current.onMessage(CAPTCHA_FAILED);
          },
        });
        rendered = { api, id };
      })
      .catch((error) => {
        console.error('Captcha load error:', error);
        callbacks.current.onMessage(CAPTCHA_FAILED);
      });
    return () => {
      cancelled = true;
      try {
        rendered?.api.remove(rendered.id);
      } catch {
        // The widget is gone with its container anyway.
      }
    };
  }, [siteKey]);

  if (!siteKey) return null;
  return <div class="captcha" ref={container} />;
}
