import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import type { ComponentChildren } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider } from '../../frame/ToastProvider';
import { LocalKeys } from '../storageKeys';
import { AuthProvider, useAuth } from './AuthProvider';
import { CAPTCHA_REQUIRED, SignUpScreen } from './SignUpScreen';
import { GuestOnly, RequireAuth, signedOutTarget } from './guards';
import { ResendVerificationProvider, useResendVerification } from './ResendVerificationProvider';
import { SignInScreen } from './SignInScreen';
import { VerifyEmailScreen } from './VerifyEmailScreen';
import { refusal, testServices, tokenExpiringIn, sampleUser, type TestServices } from './testing';

function Providers({
  services,
  children,
}: {
  services: TestServices;
  children?: ComponentChildren;
}) {
  return (
    <AuthProvider services={services}>
      <ToastProvider>
        <ResendVerificationProvider>{children}</ResendVerificationProvider>
      </ToastProvider>
    </AuthProvider>
  );
}

function type(label: string, value: string) {
  fireEvent.input(screen.getByLabelText(label), { target: { value } });
}

beforeEach(() => {
  localStorage.clear();
  window.history.replaceState(null, '', '/');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('sign-in screen', () => {
  it('shows the service sentence in the error box when no field is named', async () => {
    const services = testServices({
      login: vi.fn(async () =>
        Promise.reject(
          refusal(401, { detail: 'Invalid email or password.' }, 'Invalid email or password.'),
        ),
      ),
    });
    render(
      <Providers services={services}>
        <SignInScreen />
      </Providers>,
    );
    type('Email', 'ada@example.com');
    type('Password', 'wrong');
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    expect(await screen.findByTestId('error-box')).toHaveProperty(
      'textContent',
      'Invalid email or password.',
    );
  });

  it('shows field refusals under the fields and hides the error box', async () => {
    const services = testServices({
      login: vi.fn(async () =>
        Promise.reject(
          refusal(
            400,
            { email: ['No account with this address.'] },
            'No account with this address.',
          ),
        ),
      ),
    });
    render(
      <Providers services={services}>
        <SignInScreen />
      </Providers>,
    );
    type('Email', 'ada@example.com');
    type('Password', 'pw');
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    expect(await screen.findByText('No account with this address.')).toBeTruthy();
    expect(screen.queryByTestId('error-box')).toBeNull();
    type('Email', 'ada@example.org');
    expect(screen.queryByText('No account with this address.')).toBeNull();
  });

  it('checks the rules before sending and toggles the password visibility', () => {
    const services = testServices();
    render(
      <Providers services={services}>
        <SignInScreen />
      </Providers>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    expect(screen.getByText('Email is required')).toBeTruthy();
    expect(screen.getByText('Password is required')).toBeTruthy();
    expect(services.api.login).not.toHaveBeenCalled();
    const input = screen.getByLabelText('Password') as HTMLInputElement;
    expect(input.type).toBe('password');
    fireEvent.click(screen.getByRole('button', { name: 'Show password' }));
    expect(input.type).toBe('text');
    expect(screen.getByRole('button', { name: 'Hide password' })).toBeTruthy();
  });

  it('offers no provider buttons when the build has no provider identifiers', () => {
    render(
      <Providers services={testServices()}>
        <SignInScreen />
      </Providers>,
    );
    expect(screen.queryByText(/with Google/)).toBeNull();
    expect(screen.queryByText(/with Apple/)).toBeNull();
    expect(screen.queryByText('Or continue with email')).toBeNull();
  });
});

describe('sign-up screen', () => {
  /** The captcha service's script, as far as the widget uses it. */
  function fakeCaptcha() {
    const widget: { options?: Record<string, (token?: string) => void> } = {};
    (window as unknown as { turnstile: unknown }).turnstile = {
      render: (_el: HTMLElement, options: Record<string, (token?: string) => void>) => {
        widget.options = options;
        return 'widget-1';
      },
      remove: () => undefined,
    };
    return widget;
  }
  afterEach(() => {
    delete (window as unknown as { turnstile?: unknown }).turnstile;
  });

  it('sends the token the captcha gave, and drops it when it expires', async () => {
    const widget = fakeCaptcha();
    const services = testServices();
    render(
      <Providers services={services}>
        <SignUpScreen captchaSiteKey="site-key" />
      </Providers>,
    );
    await waitFor(() => expect(widget.options).toBeDefined());
    type('Email', 'ada@example.com');
    type('Password', 'longenough');
    type('Confirm Password', 'longenough');
    act(() => widget.options!['expired-callback']!());
    expect(screen.getByText('Verification expired. Please verify again.')).toBeTruthy();
    act(() => widget.options!.callback!('tok-1'));
    expect(screen.queryByText('Verification expired. Please verify again.')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Create Account' }));
    await waitFor(() => expect(services.api.signup).toHaveBeenCalledOnce());
    expect(vi.mocked(services.api.signup).mock.calls[0]![0]).toMatchObject({
      turnstile_token: 'tok-1',
    });
  });

  it('with a captcha configured but no token, sends nothing and shows only the verification message', async () => {
    fakeCaptcha();
    const services = testServices();
    render(
      <Providers services={services}>
        <SignUpScreen captchaSiteKey="site-key" />
      </Providers>,
    );
    type('Email', 'ada@example.com');
    type('Password', 'longenough');
    type('Confirm Password', 'longenough');
    fireEvent.click(screen.getByRole('button', { name: 'Create Account' }));
    expect(await screen.findByText(CAPTCHA_REQUIRED)).toBeTruthy();
    expect(services.api.signup).not.toHaveBeenCalled();
    expect(document.querySelectorAll('.field-error')).toHaveLength(1);
  });

  it('without a captcha configured, sends sign-up without a token', async () => {
    const services = testServices();
    render(
      <Providers services={services}>
        <SignUpScreen captchaSiteKey="" />
      </Providers>,
    );
    type('Email', 'ada@example.com');
    type('Password', 'longenough');
    type('Confirm Password', 'longenough');
    fireEvent.click(screen.getByRole('button', { name: 'Create Account' }));
    await waitFor(() => expect(services.api.signup).toHaveBeenCalledOnce());
    expect(vi.mocked(services.api.signup).mock.calls[0]![0]).not.toHaveProperty('turnstile_token');
  });

  it('maps the confirmation refusal under its field', async () => {
    const services = testServices({
      signup: vi.fn(async () =>
        Promise.reject(
          refusal(
            400,
            { password_confirmation: ['Passwords must match.'] },
            'Passwords must match.',
          ),
        ),
      ),
    });
    render(
      <Providers services={services}>
        <SignUpScreen captchaSiteKey="" />
      </Providers>,
    );
    type('Email', 'ada@example.com');
    type('Password', 'longenough');
    type('Confirm Password', 'longenough');
    fireEvent.click(screen.getByRole('button', { name: 'Create Account' }));
    expect(await screen.findByTestId('confirm-password-error')).toHaveProperty(
      'textContent',
      'Passwords must match.',
    );
    expect(screen.queryByTestId('error-box')).toBeNull();
  });
});

describe('e-mail verification screen', () => {
  it.each([
    ['Email verified successfully', 'Email Verified!'],
    ['Email address already verified.', 'Email Verified!'],
    ['Token invalid', 'Verification Failed'],
  ])('an answer %j shows %j', async (message, title) => {
    window.history.replaceState(null, '', '/verify-email/tok%2Den');
    const services = testServices({ verifyEmail: vi.fn(async () => ({ message })) });
    render(
      <Providers services={services}>
        <VerifyEmailScreen />
      </Providers>,
    );
    expect(await screen.findByText(title)).toBeTruthy();
    expect(services.api.verifyEmail).toHaveBeenCalledWith('tok-en');
  });

  it('drops the token from the address after success and refreshes a signed-in profile', async () => {
    localStorage.setItem(LocalKeys.accessToken, tokenExpiringIn(600));
    localStorage.setItem(LocalKeys.userData, JSON.stringify(sampleUser));
    window.history.replaceState(null, '', '/verify-email/abc');
    const services = testServices({
      verifyEmail: vi.fn(async () => ({
        message: 'Verified',
        user: { ...sampleUser, is_email_verified: true },
      })),
    });
    render(
      <Providers services={services}>
        <VerifyEmailScreen />
      </Providers>,
    );
    expect(await screen.findByText('Go to Dashboard')).toBeTruthy();
    expect(window.location.pathname).toBe('/verify-email');
    expect(screen.getByText('Verified', { selector: '.badge' })).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(LocalKeys.userData)!).is_email_verified).toBe(true);
  });

  it('without a token shows the error state at once', async () => {
    window.history.replaceState(null, '', '/verify-email');
    const services = testServices();
    render(
      <Providers services={services}>
        <VerifyEmailScreen />
      </Providers>,
    );
    expect(
      await screen.findByText(
        'No verification token found. Please use the link from your verification email.',
      ),
    ).toBeTruthy();
    expect(services.api.verifyEmail).not.toHaveBeenCalled();
  });
});

describe('route guards', () => {
  it.each([
    [true, 'signout', '/signin'],
    [true, 'deleted', '/signup'],
    [false, 'signout', '/signup'],
  ])('seen signed in %s, reason %s: goes to %s', (seen, reason, target) => {
    expect(signedOutTarget(seen, reason)).toBe(target);
  });

  function SignOutButton({ reason }: { reason: string }) {
    const { logout } = useAuth();
    return <button onClick={() => void logout({ reason })}>out</button>;
  }

  it.each([
    ['signout', '/signin'],
    ['deleted', '/signup'],
  ])('a signed-in screen sends the user away after %s to %s', async (reason, target) => {
    localStorage.setItem(LocalKeys.accessToken, tokenExpiringIn(600));
    localStorage.setItem(LocalKeys.refreshToken, 'r');
    localStorage.setItem(LocalKeys.userData, JSON.stringify(sampleUser));
    window.history.replaceState(null, '', '/settings');
    render(
      <Providers services={testServices()}>
        <RequireAuth>
          <SignOutButton reason={reason} />
        </RequireAuth>
      </Providers>,
    );
    expect(screen.getByText('Loading your dashboard...')).toBeTruthy();
    fireEvent.click(await screen.findByText('out'));
    await waitFor(() => expect(window.location.pathname).toBe(target));
  });

  it('a guest screen sends a signed-in user to its target', async () => {
    localStorage.setItem(LocalKeys.accessToken, tokenExpiringIn(600));
    localStorage.setItem(LocalKeys.userData, JSON.stringify(sampleUser));
    window.history.replaceState(null, '', '/signin');
    render(
      <Providers services={testServices()}>
        <GuestOnly target="/track">
          <p>guest form</p>
        </GuestOnly>
      </Providers>,
    );
    expect(screen.getByText('Loading...')).toBeTruthy();
    await waitFor(() => expect(window.location.pathname).toBe('/track'));
    expect(screen.queryByText('guest form')).toBeNull();
  });
});

describe('resend cooldown', () => {
  function ResendProbe() {
    const { resendCooldown, canResend, resendVerificationEmail } = useResendVerification();
    return (
      <div>
        <span data-testid="cooldown">{resendCooldown}</span>
        <span data-testid="can">{String(canResend)}</span>
        <button onClick={() => void resendVerificationEmail('ada@example.com')}>resend</button>
      </div>
    );
  }

  it('survives a reload: 20 seconds into 60, a new window counts down from 40', async () => {
    vi.useFakeTimers({
      toFake: ['Date', 'setTimeout', 'setInterval', 'clearTimeout', 'clearInterval'],
    });
    const services = testServices();
    const first = render(
      <Providers services={services}>
        <ResendProbe />
      </Providers>,
    );
    await act(async () => {
      fireEvent.click(screen.getByText('resend'));
    });
    expect(screen.getByTestId('cooldown').textContent).toBe('60');
    expect(screen.getByText('Verification email sent! Please check your inbox.')).toBeTruthy();
    expect(Number(localStorage.getItem(LocalKeys.resendVerificationCooldown))).toBe(
      Date.now() + 60_000,
    );
    await act(async () => {
      vi.advanceTimersByTime(20_000);
    });
    expect(screen.getByTestId('cooldown').textContent).toBe('40');
    first.unmount();

    render(
      <Providers services={services}>
        <ResendProbe />
      </Providers>,
    );
    expect(screen.getByTestId('cooldown').textContent).toBe('40');
    expect(screen.getByTestId('can').textContent).toBe('false');
    await act(async () => {
      fireEvent.click(screen.getByText('resend'));
    });
    expect(services.api.resendVerificationEmail).toHaveBeenCalledOnce();
    await act(async () => {
      vi.advanceTimersByTime(40_000);
    });
    expect(screen.getByTestId('cooldown').textContent).toBe('0');
    expect(screen.getByTestId('can').textContent).toBe('true');
    expect(localStorage.getItem(LocalKeys.resendVerificationCooldown)).toBeNull();
  });

  it('removes a stored cooldown that has already ended', () => {
    localStorage.setItem(LocalKeys.resendVerificationCooldown, String(Date.now() - 1000));
    render(
      <Providers services={testServices()}>
        <ResendProbe />
      </Providers>,
    );
    expect(screen.getByTestId('cooldown').textContent).toBe('0');
    expect(localStorage.getItem(LocalKeys.resendVerificationCooldown)).toBeNull();
  });

  it('shows a refusal as an error toast and starts no cooldown', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const services = testServices({
      resendVerificationEmail: vi.fn(async () =>
        Promise.reject(refusal(429, { detail: 'Slow down.' }, 'Slow down.')),
      ),
    });
    render(
      <Providers services={services}>
        <ResendProbe />
      </Providers>,
    );
    fireEvent.click(screen.getByText('resend'));
    const toast = await screen.findByRole('alert');
    expect(toast.textContent).toBe('Slow down.');
    expect(toast.getAttribute('data-variant')).toBe('error');
    expect(screen.getByTestId('cooldown').textContent).toBe('0');
  });
});
