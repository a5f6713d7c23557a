import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useMemo, useState } from 'preact/hooks';
import { navigate } from '../../frame/router';
import type { UserProfile } from '../session';
import {
  AuthController,
  type AuthState,
  type LogoutOptions,
  type SignupInput,
} from './authController';
import type { AuthServices } from './authServices';
import { defaultAuthServices } from './defaultAuthServices';

export interface AuthContextValue extends AuthState {
  login(email: string, password: string): Promise<void>;
  signup(input: SignupInput): Promise<void>;
  loginWithGoogleCode(code: string, redirectUri: string): Promise<void>;
  loginWithApple(
    identityToken: string,
    firstName?: string | null,
    lastName?: string | null,
  ): Promise<void>;
  loginWithAppleCode(code: string, redirectUri: string, clientId: string): Promise<void>;
  logout(options?: LogoutOptions): Promise<void>;
  clearError(): void;
  updateUser(user: UserProfile): void;
}

const AuthContext = createContext<AuthContextValue | null>(null);
const AuthServicesContext = createContext<AuthServices | null>(null);

function openSignIn(): void {
  navigate('/signin', { replace: true });
}

export function AuthProvider({
  services,
  children,
}: {
  services?: AuthServices;
  children?: ComponentChildren;
}) {
  const bound = useMemo(() => services ?? defaultAuthServices(), [services]);
  const controller = useMemo(() => new AuthController(bound, openSignIn), [bound]);
  const [state, setState] = useState(controller.state);

  useEffect(() => {
    const unsubscribe = controller.subscribe(setState);
    const stopListening = controller.listenForSessionExpiry();
    setState(controller.state);
    void controller.initialize();
    return () => {
      stopListening();
      unsubscribe();
      controller.dispose();
    };
  }, [controller]);

  const value = useMemo<AuthContextValue>(
    () => ({
      ...state,
      login: (email, password) => controller.login(email, password),
      signup: (input) => controller.signup(input),
      loginWithGoogleCode: (code, redirectUri) => controller.loginWithGoogleCode(code, redirectUri),
      loginWithApple: (token, first, last) => controller.loginWithApple(token, first, last),
      loginWithAppleCode: (code, redirectUri, clientId) =>
        controller.loginWithAppleCode(code, redirectUri, clientId),
      logout: (options) => controller.logout(options),
      clearError: () => controller.clearError(),
      updateUser: (user) => controller.updateUser(user),
    }),
    [state, controller],
  );

  return (
    <AuthServicesContext.Provider value={bound}>
      <AuthContext.Provider value={value}>{children}</AuthContext.Provider>
    </AuthServicesContext.Provider>
  );
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used inside AuthProvider');
  return value;
}

/** The account operations that need no signed-in state (verification, password reset). */
export function useAccountApi(): AuthServices['api'] {
  const value = useContext(AuthServicesContext);
  if (!value) throw new Error('useAccountApi must be used inside AuthProvider');
  return value.api;
}

export function useAuthServices(): AuthServices {
  const value = useContext(AuthServicesContext);
  if (!value) throw new Error('useAuthServices must be used inside AuthProvider');
  return value;
}
