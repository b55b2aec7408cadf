#!/usr/bin/env node
// A scriptable HTTPS server for loopback tests and benchmarks.
//
//   node https-server.mjs --cert server.pem --key server-key.pem [--port 0] [--host 127.0.0.1]
//                         [--routes routes.json] [--watch-stdin 1]
//
// Prints the listening port as the first line of stdout. Routes are set through control requests:
//   PUT    /__control/routes  {"<path>": Route, ...}   replaces the table
//   POST   /__control/routes  {"<path>": Route, ...}   adds to it (same path: replaced)
//   GET    /__control/log     [{method, url, path, headers}, ...]   requests seen so far
//   DELETE /__control/log     forgets them
// A Route is {status = 200, headers = {}, body (text) | bodyBase64 | bodyFile, noContentLength,
// truncateAfter (bytes, then the connection is cut), delayMs (before the head), chunkDelayMs
// (between chunks of chunkSize bytes, default 16384)}. A path with a query string is matched
// first as written, then without the query. Unknown paths answer 404. With --watch-stdin 1 the
// server ends when its standard input closes, so it never outlives a test that crashed.

import fs from 'node:fs';

import { routeFor, serveRoute } from './routes.mjs';
import { readBody, startServer } from './test-server.mjs';

function parseArgs(argv) {
  const opts = { port: 0, host: '127.0.0.1', cert: null, key: null, routes: null, 'watch-stdin': '0' };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i];
    const value = argv[i + 1];
    if (!name.startsWith('--') || value === undefined) throw new Error('bad argument: ' + name);
    const key = name.slice(2);
    if (!(key in opts)) throw new Error('unknown option: ' + name);
    opts[key] = key === 'port' ? Number(value) : value;
    i++;
  }
  if (!opts.cert || !opts.key) throw new Error('--cert and --key are required');
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) throw new Error('bad --port');
  return opts;
}

let opts;
try {
  opts = parseArgs(process.argv.slice(2));
} catch (e) {
  process.stderr.write(e.message + '\n');
  process.exit(2);
}

let routes = opts.routes ? JSON.parse(fs.readFileSync(opts.routes, 'utf8')) : {};
let log = [];

function sendJson(res, status, value) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': body.length });
  res.end(body);
}

async function control(req, res, path) {
  if (path === '/__control/routes' && (req.method === 'PUT' || req.method === 'POST')) {
    let table;
    try {
      table = JSON.parse((await readBody(req)).toString('utf8'));
    } catch (e) {
      return sendJson(res, 400, { error: 'routes are not JSON: ' + e.message });
    }
    if (!table || typeof table !== 'object' || Array.isArray(table)) {
      return sendJson(res, 400, { error: 'routes must be an object' });
    }
    routes = req.method === 'PUT' ? table : { ...routes, ...table };
    return sendJson(res, 200, { routes: Object.keys(routes).length });
  }
  if (path === '/__control/log' && req.method === 'GET') return sendJson(res, 200, log);
  if (path === '/__control/log' && req.method === 'DELETE') {
    log = [];
    return sendJson(res, 200, {});
  }
  return sendJson(res, 404, { error: 'unknown control request' });
}

async function answer(req, res) {
  const url = req.url || '/';
  const path = url.split('?')[0];
  try {
    if (path.startsWith('/__control/')) return await control(req, res, path);
    log.push({ method: req.method, url, path, headers: req.headers });
    const route = routeFor(routes, url);
    if (!route) {
      res.writeHead(404, { 'Content-Type': 'text/plain', 'Content-Length': 9 });
      return res.end('Not Found');
    }
    await serveRoute(req, res, route);
  } catch (e) {
    process.stderr.write('https-server: ' + (e && e.stack ? e.stack : e) + '\n');
    if (!res.headersSent) sendJson(res, 500, { error: String(e) });
    else res.socket?.destroy();
  }
}

let server;
try {
  server = await startServer(answer, {
    tls: { cert: fs.readFileSync(opts.cert), key: fs.readFileSync(opts.key) }, port: opts.port, host: opts.host,
  });
} catch (e) {
  process.stderr.write('https-server: ' + e.message + '\n');
  process.exit(1);
}
server.server.on('tlsClientError', () => {});
process.stdout.write(server.port + '\n');
for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));
if (opts['watch-stdin'] === '1') {
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('error', () => process.exit(0));
  process.stdin.resume();
}
