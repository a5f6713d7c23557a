// Binds the authentication context to this window's REST client, session store
// and data cache.
import { getClientServices } from '../clientServices';
import { getClientTimeZone } from '../config';
import type { AuthServices } from './authServices';

export function defaultAuthServices(): AuthServices {
  const { api: client, session, dataCache } = getClientServices();
  return {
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
      hydrateFromCache: () => dataCache.hydrateFromCache(),
      clearCache: () => dataCache.clearCache(),
    },
    // The start-up check asks about the runtime's network, not the service's reachability.
    networkAvailable: () => typeof navigator === 'undefined' || navigator.onLine !== false,
    clientTimeZone: getClientTimeZone,
  };
}
