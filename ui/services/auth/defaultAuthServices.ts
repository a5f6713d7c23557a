// Binds the authentication context to this window's REST client, session store
// and data cache.
import { ApiClient } from '../apiClient';
import { getClientTimeZone } from '../config';
import { SessionStore } from '../session';
import type { AuthServices } from './authServices';

let services: AuthServices | null = null;

export function defaultAuthServices(): AuthServices {
  if (services) return services;
  const session = new SessionStore();
  const client = new ApiClient({ session });
  services = {
    session,
    api: {
      login: (request) => client.login(request),
      signup: (request) => client.signup(request),
      googleLoginWithCode: (request) => client.googleLoginWithCode(request),
      appleLogin: (request) => client.appleLogin(request),
      appleLoginWithCode: (request) => client.appleLoginWithCode(request),
      refreshToken: () => client.refreshToken(),
      getProfile: async () => (await client.getProfile()).user,
      logout: () => client.logout(),
      verifyEmail: (token) => client.verifyEmail(token),
      resendVerificationEmail: (email) => client.resendVerificationEmail(email),
      forgotPassword: (email) => client.forgotPassword(email),
      resetPassword: (request) => client.resetPassword(request),
    },
    cache: {
      hydrateFromCache: () => undefined,
      clearCache: () => undefined,
    },
    networkAvailable: () => typeof navigator === 'undefined' || navigator.onLine !== false,
    clientTimeZone: getClientTimeZone,
  };
  return services;
}
