// The account flows in Chromium against a real plenta-server that serves the
// web build: sign-up, verification, sign-out, sign-in, password reset, the end
// of a revoked session and the sidebar's theme switch.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from '../lib/browser';
import { startServer, type PlentaServer } from '../lib/server';

let server: PlentaServer;
let browser: Browser;

beforeAll(async () => {
  const webRoot = process.env.PLENTA_UI_DIST;
  if (!webRoot) throw new Error('PLENTA_UI_DIST must point at the built interface');
  server = await startServer({ args: ['--web-root', webRoot, '--insecure-fast-password-hashing'] });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

let accounts = 0;
function newEmail(): string {
  accounts += 1;
  return `user${accounts}-${Date.now()}@example.com`;
}

/**
 * A page as the shell would show it: the bridge object is present (calls are
 * recorded and answered with null) and the developer override points the
 * client at the test server, since shell pages otherwise use the default
 * service address.
 */
async function shellLikeContext(): Promise<BrowserContext> {
  const context = await browser.newContext();
  await context.addInitScript((apiBase: string) => {
    const calls: unknown[] = [];
    (window as unknown as { __shellCalls: unknown[] }).__shellCalls = calls;
    (window as unknown as { __PLENTA_SHELL__: unknown }).__PLENTA_SHELL__ = {
      invoke: async (command: string, args: unknown) => {
        calls.push([command, args]);
        return null;
      },
      currentWindow: () => ({
        setTheme: async (theme: unknown) => {
          calls.push(['window:set_theme', theme]);
          return null;
        },
      }),
    };
    localStorage.setItem('qz_dev_mode', 'true');
    localStorage.setItem('qz_dev_api_url', apiBase);
  }, `${server.origin}/api/`);
  return context;
}

async function fillSignUp(page: Page, email: string, password: string) {
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByLabel('Confirm Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Create Account' }).click();
}

async function signUpFromStart(page: Page, email: string, password: string) {
  await page.goto(`${server.origin}/`);
  await page.waitForURL('**/signin');
  await page.getByRole('link', { name: 'Sign up' }).click();
  await page.waitForURL('**/signup');
  await fillSignUp(page, email, password);
  await page.waitForURL('**/track');
}

async function signIn(page: Page, email: string, password: string) {
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign In' }).click();
}

/** The path of the newest e-mailed link of the kind, from the server's outbox. */
async function mailedLink(email: string, kind: 'verify-email' | 'reset-password'): Promise<string> {
  const pattern = new RegExp(`https?://\\S+(/${kind}/[^\\s]+)`);
  for (let tries = 0; tries < 50; tries++) {
    const messages = server.outbox().filter((text) => text.includes(`To: ${email}`));
    for (const text of messages.reverse()) {
      const match = pattern.exec(text);
      if (match) return match[1]!;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no ${kind} mail for ${email}`);
}

describe('account flows in the browser', () => {
  it('sign-up lands on the track page inside the frame, and the sidebar signs out to sign-in', async () => {
    const context = await shellLikeContext();
    const page = await context.newPage();
    await signUpFromStart(page, newEmail(), 'correct horse');
    await expect.poll(() => page.getByRole('navigation', { name: 'Main' }).isVisible()).toBe(true);
    expect(await page.getByRole('heading', { name: 'Track' }).isVisible()).toBe(true);
    expect(await page.getByRole('link', { name: 'Track' }).getAttribute('aria-current')).toBe(
      'page',
    );

    await page.getByRole('button', { name: 'Sign Out' }).click();
    await page.waitForURL('**/signin');
    expect(await page.getByRole('heading', { name: 'Sign In' }).isVisible()).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('access_token'))).toBeNull();
    await context.close();
  });

  it('a wrong password shows the service sentence; the right one signs in', async () => {
    const email = newEmail();
    const context = await browser.newContext();
    const page = await context.newPage();
    await signUpFromStart(page, email, 'correct horse');
    await page.evaluate(() => localStorage.clear());
    await page.goto(`${server.origin}/signin`);

    // The web build has no provider identifiers: no provider buttons, no separator.
    expect(await page.getByText('Or continue with email').count()).toBe(0);
    await signIn(page, email, 'wrong horse');
    const box = page.getByTestId('error-box');
    await box.waitFor();
    expect(await box.textContent()).toBe('Invalid email or password.');

    await page.getByLabel('Password', { exact: true }).fill('correct horse');
    await page.getByRole('button', { name: 'Sign In' }).click();
    await page.waitForURL('**/track');
    await context.close();
  });

  it('the e-mailed verification link verifies the address', async () => {
    const email = newEmail();
    const context = await browser.newContext();
    const page = await context.newPage();
    await signUpFromStart(page, email, 'correct horse');
    const link = await mailedLink(email, 'verify-email');

    await page.goto(`${server.origin}${link}`);
    await page.getByText('Email Verified!').waitFor();
    expect(new URL(page.url()).pathname).toBe('/verify-email');
    expect(await page.getByText(email).isVisible()).toBe(true);
    expect(await page.getByRole('button', { name: 'Go to Dashboard' }).isVisible()).toBe(true);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('user_data') ?? '{}'));
    expect(stored.is_email_verified).toBe(true);

    // The link works once.
    await page.goto(`${server.origin}${link}`);
    await page.getByText('Verification Failed').waitFor();
    await context.close();
  });

  it('forgot password → reset through the mailed link → sign in with the new password', async () => {
    const email = newEmail();
    const context = await browser.newContext();
    const page = await context.newPage();
    await signUpFromStart(page, email, 'correct horse');
    await page.evaluate(() => localStorage.clear());

    await page.goto(`${server.origin}/signin`);
    await page.getByRole('link', { name: 'Forgot password?' }).click();
    await page.getByLabel('Email', { exact: true }).fill(email);
    await page.getByRole('button', { name: 'Send Reset Link' }).click();
    await page.getByRole('heading', { name: 'Check Your Email' }).waitFor();

    const link = await mailedLink(email, 'reset-password');
    await page.goto(`${server.origin}${link}`);
    await page.getByLabel('New Password', { exact: true }).fill('battery staple');
    await page.getByLabel('Confirm New Password', { exact: true }).fill('battery staple');
    await page.getByRole('button', { name: 'Reset Password' }).click();
    await page.getByText('Password Reset Successful').waitFor();
    await page.waitForURL('**/signin');

    await signIn(page, email, 'battery staple');
    await page.waitForURL('**/track');
    await context.close();
  });

  it('a session revoked on the server ends on the sign-in page with nothing shown', async () => {
    const email = newEmail();
    const context = await browser.newContext();
    const page = await context.newPage();
    await signUpFromStart(page, email, 'correct horse');

    // A password reset revokes every access and refresh token of the account.
    await fetch(`${server.origin}/api/auth/forgot-password/`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email }),
    });
    const token = decodeURIComponent((await mailedLink(email, 'reset-password')).split('/').pop()!);
    const reset = await fetch(`${server.origin}/api/auth/reset-password/`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        token,
        new_password: 'battery staple',
        new_password_confirm: 'battery staple',
      }),
    });
    expect(reset.status).toBe(200);

    const pageErrors: string[] = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.reload();
    await page.waitForURL('**/signin');
    await page.getByRole('heading', { name: 'Sign In' }).waitFor();
    expect(await page.getByTestId('error-box').count()).toBe(0);
    expect(await page.getByRole('alert').count()).toBe(0);
    expect(pageErrors).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem('access_token'))).toBeNull();
    await context.close();
  });

  it('the sidebar theme switch persists across a reload and reaches the shell window', async () => {
    const context = await shellLikeContext();
    const page = await context.newPage();
    await page.emulateMedia({ colorScheme: 'light' });
    await signUpFromStart(page, newEmail(), 'correct horse');
    expect(await page.evaluate(() => document.documentElement.className)).toContain('light');

    await page.getByTestId('theme-button').click();
    await expect
      .poll(() => page.evaluate(() => document.documentElement.classList.contains('dark')))
      .toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('theme'))).toBe('dark');
    const calls = await page.evaluate(
      () => (window as unknown as { __shellCalls: unknown[] }).__shellCalls,
    );
    expect(calls).toContainEqual(['window:set_theme', 'dark']);

    await page.reload();
    await page.getByRole('navigation', { name: 'Main' }).waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(
      true,
    );
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(background).toBe('rgb(26, 26, 46)');
    await context.close();
  });
});
