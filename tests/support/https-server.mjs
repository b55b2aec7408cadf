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
import https from 'node:https';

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

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    req.on('data', (c) => parts.push(c));
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function bodySource(route) {
  if (route.bodyFile !== undefined) return { file: route.bodyFile, length: fs.statSync(route.bodyFile).size };
  let buf;
  if (route.bodyBase64 !== undefined) buf = Buffer.from(route.bodyBase64, 'base64');
  else if (route.body === undefined) buf = Buffer.alloc(0);
  else buf = Buffer.from(typeof route.body === 'string' ? route.body : JSON.stringify(route.body));
  return { buffer: buf, length: buf.length };
}

function writeChunk(res, chunk) {
  return new Promise((resolve) => {
    if (res.write(chunk)) resolve();
    else res.once('drain', resolve);
  });
}

async function serve(req, res, route) {
  if (route.delayMs) await sleep(route.delayMs);
  const src = bodySource(route);
  const status = route.status ?? 200;
  const headers = { ...(route.headers || {}) };
  const hasLength = Object.keys(headers).some((h) => h.toLowerCase() === 'content-length');
  if (!route.noContentLength && !hasLength) headers['Content-Length'] = String(src.length);
  res.writeHead(status, headers);
  if (req.method === 'HEAD') return res.end();

  const limit = route.truncateAfter !== undefined ? Math.min(route.truncateAfter, src.length) : src.length;
  const cut = () => {
    res.socket?.destroy();
  };
  if (src.file !== undefined && !route.chunkDelayMs) {
    if (limit === 0) return route.truncateAfter !== undefined ? cut() : res.end();
    const stream = fs.createReadStream(src.file, { start: 0, end: limit - 1, highWaterMark: 256 * 1024 });
    if (route.truncateAfter !== undefined) {
      stream.on('data', (c) => res.write(c));
      stream.on('end', () => setImmediate(cut));
    } else {
      stream.pipe(res);
    }
    return;
  }
  const data = src.file !== undefined ? fs.readFileSync(src.file) : src.buffer;
  const size = route.chunkSize || 16384;
  for (let off = 0; off < limit; off += size) {
    if (off > 0 && route.chunkDelayMs) await sleep(route.chunkDelayMs);
    if (res.destroyed) return;
    await writeChunk(res, data.subarray(off, Math.min(off + size, limit)));
  }
  if (route.truncateAfter !== undefined) setImmediate(cut);
  else res.end();
}

const server = https.createServer(
  { cert: fs.readFileSync(opts.cert), key: fs.readFileSync(opts.key) },
  async (req, res) => {
    const url = req.url || '/';
    const path = url.split('?')[0];
    try {
      if (path.startsWith('/__control/')) return await control(req, res, path);
      log.push({ method: req.method, url, path, headers: req.headers });
      const route = routes[url] ?? routes[path];
      if (!route) {
        res.writeHead(404, { 'Content-Type': 'text/plain', 'Content-Length': 9 });
        return res.end('Not Found');
      }
      await serve(req, res, route);
    } catch (e) {
      process.stderr.write('https-server: ' + (e && e.stack ? e.stack : e) + '\n');
      if (!res.headersSent) sendJson(res, 500, { error: String(e) });
      else res.socket?.destroy();
    }
  },
);
server.on('tlsClientError', () => {});
server.listen(opts.port, opts.host, () => {
  process.stdout.write(server.address().port + '\n');
});
for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));
if (opts['watch-stdin'] === '1') {
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('error', () => process.exit(0));
  process.stdin.resume();
}
