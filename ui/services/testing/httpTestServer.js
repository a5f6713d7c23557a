// A real HTTP server on a free loopback port for interface tests. Plain
// JavaScript so that the interface's type check stays free of Node's types;
// the shape is declared in httpTestServer.d.ts.
import http from 'node:http';

const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PATCH, PUT, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type, Authorization, X-Client-Type, X-Client-Version',
  'Access-Control-Max-Age': '600',
};

export async function startTestServer(handler) {
  const requests = [];
  const sockets = new Set();
  const server = http.createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => (body += chunk));
    req.on('end', async () => {
      if (req.method === 'OPTIONS') {
        res.writeHead(204, CORS_HEADERS);
        res.end();
        return;
      }
      const url = new URL(req.url ?? '/', 'http://localhost');
      const request = {
        method: req.method ?? 'GET',
        path: url.pathname,
        query: url.search,
        headers: req.headers,
        body,
        json: () => (body ? JSON.parse(body) : undefined),
      };
      requests.push(request);
      let reply;
      try {
        reply = (await handler(request)) ?? { status: 404 };
      } catch (err) {
        reply = { status: 500, body: String(err) };
      }
      if (reply.hang) return;
      res.writeHead(reply.status, reply.statusText ?? '', {
        ...CORS_HEADERS,
        'Access-Control-Expose-Headers': '*',
        ...(reply.headers ?? {}),
      });
      res.end(reply.body ?? '');
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    baseURL: `http://127.0.0.1:${port}/api/`,
    requests,
    close: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}

export function json(status, value, statusText) {
  return {
    status,
    statusText,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(value),
  };
}
