// A small W3C WebDriver client over fetch, enough to drive the real `plenta` through
// WebKitWebDriver.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

export async function waitFor<T>(
  probe: () => Promise<T | undefined> | T | undefined,
  what: string,
  timeoutMs = 15_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

/** A running WebKitWebDriver; its environment is what the driven program inherits. */
export class Driver {
  private constructor(
    private readonly process: ChildProcess,
    readonly url: string,
  ) {}

  static async start(env: NodeJS.ProcessEnv = process.env): Promise<Driver> {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], {
      env,
      stdio: ['ignore', 'ignore', process.env.PLENTA_E2E_VERBOSE ? 'inherit' : 'ignore'],
    });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    await waitFor(async () => {
      if (child.exitCode !== null) throw new Error('WebKitWebDriver exited');
      try {
        const res = await fetch(`${driver.url}/status`);
        return res.ok || undefined;
      } catch {
        return undefined;
      }
    }, 'WebKitWebDriver to listen');
    return driver;
  }

  async newSession(binary: string, args: string[] = ['--automation']): Promise<Session> {
    const value = (await request(this.url, 'POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
      },
    })) as { sessionId: string };
    return new Session(this.url, value.sessionId);
  }

  async stop(): Promise<void> {
    if (this.process.exitCode !== null) return;
    const exited = new Promise((r) => this.process.once('exit', r));
    this.process.kill('SIGTERM');
    await exited;
  }
}

async function request(base: string, method: string, path: string, body?: unknown) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  const parsed = text ? (JSON.parse(text) as { value?: unknown }) : {};
  const value = parsed.value as { error?: string; message?: string } | undefined;
  if (!res.ok) throw new WebDriverError(value?.error ?? String(res.status), value?.message ?? text);
  return parsed.value;
}

export class Session {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  private call(method: string, path: string, body?: unknown) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  navigate(url: string) {
    return this.call('POST', '/url', { url });
  }

  async currentUrl(): Promise<string> {
    return (await this.call('GET', '/url')) as string;
  }

  async execute<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return (await this.call('POST', '/execute/sync', { script, args })) as T;
  }

  /** Runs `body` as the body of an async function in the page; its resolved value comes back. */
  async run<T = unknown>(body: string, ...args: unknown[]): Promise<T> {
    const script = `return (async (...args) => { ${body} })(...arguments)
      .then((value) => ({ value }), (error) => ({ thrown: String(error) }));`;
    const result = (await this.execute(script, ...args)) as { value?: T; thrown?: string };
    if (result.thrown !== undefined) throw new Error(`script failed: ${result.thrown}`);
    return result.value as T;
  }

  async windowHandles(): Promise<string[]> {
    return (await this.call('GET', '/window/handles')) as string[];
  }

  async windowHandle(): Promise<string> {
    return (await this.call('GET', '/window')) as string;
  }

  switchToWindow(handle: string) {
    return this.call('POST', '/window', { handle });
  }

  setTimeouts(timeouts: { script?: number; pageLoad?: number; implicit?: number }) {
    return this.call('POST', '/timeouts', timeouts);
  }

  async findElement(css: string): Promise<string> {
    const value = (await this.call('POST', '/element', {
      using: 'css selector',
      value: css,
    })) as Record<string, string>;
    return value[ELEMENT_KEY]!;
  }

  async delete(): Promise<void> {
    await this.call('DELETE', '');
  }
}
