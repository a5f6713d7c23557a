// A second start of `plenta` hands over to the running one and ends with status 0.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { waitFor } from '../lib/webdriver';

const binDir = process.env.PLENTA_BIN_DIR;
if (!binDir) throw new Error('PLENTA_BIN_DIR must point at the built binaries');
const plenta = join(binDir, 'plenta');

async function busNameOwned(name: string): Promise<boolean> {
  const { stdout } = await promisify(execFile)('dbus-send', [
    '--session',
    '--print-reply',
    '--dest=org.freedesktop.DBus',
    '/org/freedesktop/DBus',
    'org.freedesktop.DBus.NameHasOwner',
    `string:${name}`,
  ]);
  return stdout.includes('boolean true');
}

function exited(child: ChildProcess): Promise<number | null> {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve) => child.once('exit', (code) => resolve(code)));
}

let home: string;
let first: ChildProcess;
let env: NodeJS.ProcessEnv;

beforeAll(async () => {
  home = await mkdtemp(join(tmpdir(), 'plenta-single-'));
  env = {
    ...process.env,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
  };
  first = spawn(plenta, [], { env, stdio: 'ignore' });
  await waitFor(
    async () =>
      first.exitCode === null ? (await busNameOwned('io.plenta.app')) || undefined : 'exited',
    'the first instance to claim its name',
  );
  expect(first.exitCode).toBeNull();
});

afterAll(async () => {
  if (first && first.exitCode === null) {
    first.kill('SIGTERM');
    await exited(first);
  }
  await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

it('a second start exits 0 and leaves the first running', async () => {
  const second = spawn(plenta, ['--some-argument', 'ignored'], { env, stdio: 'ignore' });
  expect(await exited(second)).toBe(0);
  // A call the first instance answers from its main loop, so the hand-over before it has been
  // handled by the time the answer arrives.
  await promisify(execFile)('dbus-send', [
    '--session',
    '--print-reply',
    '--dest=io.plenta.app',
    '/io/plenta/app',
    'org.gtk.Actions.List',
  ]);
  expect(first.exitCode).toBeNull();
  expect(await busNameOwned('io.plenta.app')).toBe(true);
});
