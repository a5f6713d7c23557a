// The real `plenta` under WebKitWebDriver, with a throw-away home so that no test sees
// another's settings or storage.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, type Session, waitFor } from './webdriver';

const binDir = process.env.PLENTA_BIN_DIR;
if (!binDir) throw new Error('PLENTA_BIN_DIR must point at the built binaries');

/** The built `plenta`. */
export const plentaBinary = join(binDir, 'plenta');

export interface ShellDriver {
  driver: Driver;
  /** HOME of every program the driver starts; XDG config and data live below it. */
  home: string;
  /** Stops the driver and removes the home. */
  stop(): Promise<void>;
}

export async function startShellDriver(homePrefix: string): Promise<ShellDriver> {
  const home = await mkdtemp(join(tmpdir(), homePrefix));
  // The web processes may still be flushing storage for a moment after a session ends.
  const removeHome = () =>
    rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  let driver: Driver;
  try {
    driver = await Driver.start({
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
    });
  } catch (error) {
    await removeHome();
    throw error;
  }
  return {
    driver,
    home,
    stop: async () => {
      await driver.stop();
      await removeHome();
    },
  };
}

export type Outcome = { resolved: unknown } | { rejected: unknown; type: string };

/** Calls a shell command through the page's bridge; a rejection comes back as it was thrown. */
export function invokeCommand(session: Session, command: string, args?: unknown): Promise<Outcome> {
  return session.run<Outcome>(
    `const [command, commandArgs] = args;
     try { return { resolved: await window.__PLENTA_SHELL__.invoke(command, commandArgs) }; }
     catch (e) { return { rejected: e, type: typeof e }; }`,
    command,
    args,
  );
}

/** Waits until the page has loaded and its bridge is there. */
export function waitForBridge(session: Session): Promise<boolean> {
  return waitFor(
    () =>
      session.execute<boolean>(
        "return document.readyState === 'complete' && typeof window.__PLENTA_SHELL__ === 'object'",
      ),
    'the page and its bridge',
  );
}

/** A new `plenta` showing its start page with the bridge ready, and its main window. */
export async function openMainWindow(
  driver: Driver,
): Promise<{ session: Session; mainHandle: string }> {
  const session = await driver.newSession(plentaBinary);
  try {
    await session.navigate('plenta://localhost/');
    await waitForBridge(session);
    return { session, mainHandle: await session.windowHandle() };
  } catch (error) {
    await session.delete().catch(() => {});
    throw error;
  }
}
