import { createContext, type ComponentChildren } from 'preact';
import { useContext } from 'preact/hooks';
import { buildSettings } from '../buildSettings';

export interface GoogleSignInConfig {
  /** Empty when the build has no Google client: no Google button is offered. */
  clientId: string;
}

const GoogleContext = createContext<GoogleSignInConfig>({ clientId: '' });

/** The Google sign-in configuration of this build. */
export function GoogleProvider({
  clientId = buildSettings.googleClientId,
  children,
}: {
  clientId?: string;
  children?: ComponentChildren;
}) {
  return <GoogleContext.Provider value={{ clientId }}>{children}</GoogleContext.Provider>;
}

export function useGoogleConfig(): GoogleSignInConfig {
  return useContext(GoogleContext);
}
