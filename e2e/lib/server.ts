// Starts the real plenta-server for end-to-end tests: a free loopback port, a
// throw-away data directory, and kill/restart on the same port and data so a
// test can take the service away and bring it back.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export interface ServerOptions {
  /** Extra command-line arguments, e.g. ["--insecure-fast-password-hashing"]. */
  args?: string[];
  /** Use this data directory instead of a fresh temporary one (it is then kept). */
  dataDir?: string;
  /** Where `plenta-server` lives; `$PLENTA_BIN_DIR` by default. */
  binDir?: string;
  readyTimeoutMs?: number;
}

export interface PlentaServer {
  port: number;
  /** http://127.0.0.1:<port> */
  origin: string;
  /** origin + "/api/" */
  baseURL: string;
  dataDir: string;
  /** Where the server writes the e-mails it "sends". */
  outboxDir: string;
  /** Every message in the outbox, oldest first. */
  outbox(): string[];
  /** Everything the server wrote to stdout and stderr so far. */
  log(): string;
  /** Ends the process at once (SIGKILL by default), as a crash or a lost host would. */
  kill(signal?: NodeJS.Signals): Promise<void>;
  /** Starts it again on the same port and data directory and waits until it answers. */
  restart(): Promise<void>;
  /** Stops it and removes the data directory if it was a temporary one. */
  stop(): Promise<void>;
}

const LOG_LIMIT = 200_000;

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.unref();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address() as net.AddressInfo;
      probe.close(() => resolve(port));
    });
  });
}

function serverBinary(binDir: string | undefined): string {
  const dir = binDir ?? process.env.PLENTA_BIN_DIR;
  if (!dir)
    throw new Error('PLENTA_BIN_DIR is not set: point it at the directory holding plenta-server');
  return path.join(dir, 'plenta-server');
}

function exited(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => child.once('exit', () => resolve()));
}

export async function startServer(options: ServerOptions = {}): Promise<PlentaServer> {
  const binary = serverBinary(options.binDir);
  const ownsDataDir = options.dataDir === undefined;
  const dataDir = options.dataDir ?? mkdtempSync(path.join(os.tmpdir(), 'plenta-server-'));
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const readyTimeoutMs = options.readyTimeoutMs ?? 15_000;
  let output = '';
  let child: ChildProcess | null = null;

  const launch = async (): Promise<void> => {
    const started = spawn(
      binary,
      ['--listen', `127.0.0.1:${port}`, '--data-dir', dataDir, ...(options.args ?? [])],
      { stdio: ['ignore', 'pipe', 'pipe'] },
    );
    child = started;
    const collect = (chunk: Buffer) => {
      output = (output + chunk.toString()).slice(-LOG_LIMIT);
    };
    started.stdout?.on('data', collect);
    started.stderr?.on('data', collect);
    let failure: Error | null = null;
    started.once('error', (err) => (failure = err));

    const deadline = Date.now() + readyTimeoutMs;
    for (;;) {
      if (failure) throw failure;
      if (started.exitCode !== null || started.signalCode !== null) {
        throw new Error(`plenta-server exited before it was ready:\n${output}`);
      }
      try {
        await fetch(`${origin}/api/`, { signal: AbortSignal.timeout(1000) });
        return;
      } catch {
        // Not listening yet.
      }
      if (Date.now() > deadline) {
        started.kill('SIGKILL');
        throw new Error(`plenta-server did not answer within ${readyTimeoutMs} ms:\n${output}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };

  const kill = async (signal: NodeJS.Signals = 'SIGKILL'): Promise<void> => {
    const running = child;
    child = null;
    if (!running) return;
    running.kill(signal);
    if (signal !== 'SIGKILL') {
      const timer = setTimeout(() => running.kill('SIGKILL'), 5000);
      await exited(running);
      clearTimeout(timer);
    } else {
      await exited(running);
    }
  };

  await launch();

  return {
    port,
    origin,
    baseURL: `${origin}/api/`,
    dataDir,
    outboxDir: path.join(dataDir, 'outbox'),
    outbox: () => {
      const dir = path.join(dataDir, 'outbox');
      let names: string[];
      try {
        names = readdirSync(dir).filter((name) => name.endsWith('.eml'));
      } catch {
        return [];
      }
      return names.sort().map((name) => readFileSync(path.join(dir, name), 'utf8'));
    },
    log: () => output,
    kill,
    restart: async () => {
      await kill();
      await launch();
    },
    stop: async () => {
      await kill('SIGTERM');
      if (ownsDataDir) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
