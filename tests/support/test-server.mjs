// The small HTTP(S) server of the JavaScript tests: plain HTTP, or HTTPS with a certificate and
// key given; on loopback, on the port asked for (0: a free one the system picks); answering with
// the caller's handler. What a server answers and what it records stays with its caller.
import http from 'node:http';
import https from 'node:https';

// The request's body, whole.
export function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    req.on('data', (c) => parts.push(c));
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

// `tls`: {cert, key} (PEM text or buffers) for HTTPS; none for plain HTTP. Resolves once it
// listens; fails if the port cannot be had. close() cuts the connections still open first, so
// that a held or kept-alive request never keeps a test from ending.
export async function startServer(handler, { tls = null, port = 0, host = '127.0.0.1' } = {}) {
  const server = tls ? https.createServer({ cert: tls.cert, key: tls.key }, handler) : http.createServer(handler);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const actualPort = server.address().port;
  return {
    server,
    port: actualPort,
    origin: `${tls ? 'https' : 'http'}://${host}:${actualPort}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}
