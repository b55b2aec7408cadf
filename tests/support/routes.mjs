// The route table of the scriptable test server (https-server.mjs): which route answers a
// request, and how a route is answered. See https-server.mjs for a route's fields.
import fs from 'node:fs';

// A path with a query string is matched first as written, then without the query.
export function routeFor(routes, url) {
  const path = url.split('?')[0];
  return routes[url] ?? routes[path];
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

export async function serveRoute(req, res, route) {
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
