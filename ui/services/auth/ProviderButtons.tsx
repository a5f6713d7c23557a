import { useEffect, useRef, useState } from 'preact/hooks';
import { AppleMark, GoogleMark } from '../../frame/icons';
import { navigate } from '../../frame/router';
import { Spinner } from '../../frame/Spinner';
import { buildSettings } from '../buildSettings';
import { isInShell } from '../shellBridge';
import { useAuth } from './AuthProvider';
import { useGoogleConfig } from './GoogleProvider';
import {
  desktopAppleSignIn,
  desktopGoogleSignIn,
  preloadAppleScript,
  webAppleSignIn,
  type ShellCalls,
} from './providerSignIn';
import { invokeShell, listenShellEvent } from './shellAuthBridge';

const shellCalls: ShellCalls = { invoke: invokeShell, listen: listenShellEvent };

export type ProviderMode = 'signin' | 'signup';

/**
 * Which provider buttons this build can offer. A button that can only fail is
 * not shown: each needs its client identifier, and Google's loopback flow
 * needs the shell.
 */
export function availableProviders(
  googleClientId: string,
  appleClientId: string,
  inShell: boolean,
) {
  return { google: Boolean(googleClientId) && inShell, apple: Boolean(appleClientId) };
}

/** Runs one flow at a time per button; a press during a running flow is ignored. */
function useFlow(): [boolean, (flow: () => Promise<boolean>) => void] {
  const [running, setRunning] = useState(false);
  const runningRef = useRef(false);
  const start = (flow: () => Promise<boolean>) => {
    if (runningRef.current) return;
    runningRef.current = true;
    setRunning(true);
    void flow()
      .then((signedIn) => {
        if (signedIn) navigate('/track');
      })
      .finally(() => {
        runningRef.current = false;
        setRunning(false);
      });
  };
  return [running, start];
}

export function ProviderButtons({ mode }: { mode: ProviderMode }) {
  const auth = useAuth();
  const { clientId: googleClientId } = useGoogleConfig();
  const appleClientId = buildSettings.appleClientId;
  const inShell = isInShell();
  const offered = availableProviders(googleClientId, appleClientId, inShell);
  const [googleRunning, startGoogle] = useFlow();
  const [appleRunning, startApple] = useFlow();

  useEffect(() => {
    if (offered.apple && !inShell) preloadAppleScript();
  }, [offered.apple, inShell]);

  if (!offered.google && !offered.apple) return null;

  const onGoogle = () =>
    startGoogle(() =>
      desktopGoogleSignIn({
        shell: shellCalls,
        clientId: googleClientId,
        loginWithGoogleCode: auth.loginWithGoogleCode,
      }),
    );
  const onApple = () =>
    startApple(() =>
      inShell
        ? desktopAppleSignIn({
            shell: shellCalls,
            clientId: appleClientId,
            siteOrigin: buildSettings.siteOrigin,
            loginWithAppleCode: auth.loginWithAppleCode,
          })
        : webAppleSignIn({ clientId: appleClientId, loginWithApple: auth.loginWithApple }),
    );

  const verb = mode === 'signup' ? 'Sign up' : 'Sign in';
  return (
    <div class="provider-buttons">
      {offered.google && (
        <button
          type="button"
          class="button button-outline button-wide"
          disabled={googleRunning || auth.isLoading}
          onClick={onGoogle}
        >
          {googleRunning ? <Spinner size="sm" /> : <GoogleMark />}
          <span>{verb} with Google</span>
        </button>
      )}
      {offered.apple && (
        <button
          type="button"
          class="button apple-button button-wide"
          disabled={appleRunning || auth.isLoading}
          onClick={onApple}
        >
          {appleRunning ? <Spinner size="sm" /> : <AppleMark />}
          <span>{verb} with Apple</span>
        </button>
      )}
      <div class="separator">
        <span>Or continue with email</span>
      </div>
    </div>
  );
}
