// Starts a real plenta-server on a free loopback port with a fresh data
// directory, serving the web build of the interface.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface RunningServer {
  /** "http://127.0.0.1:<port>" */
  origin: string;
  dataDir: string;
  /** Every message in the outbox, oldest first. */
  outbox(): string[];
  stop(): Promise<void>;
}

function requiredEnv(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must point at the built binaries / interface`);
  return value;
}

export async function startServer(): Promise<RunningServer> {
  const binary = join(requiredEnv('PLENTA_BIN_DIR'), 'plenta-server');
  const webRoot = requiredEnv('PLENTA_UI_DIST');
  const dataDir = mkdtempSync(join(tmpdir(), 'plenta-e2e-'));
  const child: ChildProcess = spawn(
    binary,
    [
      '--listen',
      '127.0.0.1:0',
      '--data-dir',
      dataDir,
      '--web-root',
      webRoot,
      '--insecure-fast-password-hashing',
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let log = '';
  child.stderr!.on('data', (chunk: Buffer) => {
    log += chunk.toString();
  });

  const address = await new Promise<string>((resolve, reject) => {
    let out = '';
    const timer = setTimeout(
      () => reject(new Error(`plenta-server did not start:\n${log}`)),
      15_000,
    );
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const match = /listening on (\S+)/.exec(out);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]!);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`plenta-server exited with ${code}:\n${log}`));
    });
  });

  const origin = address.startsWith('http') ? address.replace(/\/$/, '') : `http://${address}`;
  const outboxDir = join(dataDir, 'outbox');
  return {
    origin,
    dataDir,
    outbox() {
      let names: string[] = [];
      try {
        names = readdirSync(outboxDir).filter((name) => name.endsWith('.eml'));
      } catch {
        return [];
      }
      return names.sort().map((name) => readFileSync(join(outboxDir, name), 'utf8'));
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
