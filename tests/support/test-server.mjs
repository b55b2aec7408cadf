// The small HTTP(S) server of the JavaScript tests: plain HTTP, or HTTPS with a certificate and
// key given; on loopback, on the port asked for (0: a free one the system picks); answering with
// the caller's handler. What a server answers and what it records stays with its caller.
import crypto from 'node:crypto';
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

// `tls`: {cert, key} (PEM text or buffers) for HTTPS; none for plain HTTP. `onWebSocket(req)`,
// when given, is told of each WebSocket handshake, which is then accepted; the socket stays open
// and silent. Resolves once it listens; fails if the port cannot be had. close() cuts the
// connections and sockets still open first, so that a held or kept-alive request never keeps a
// test from ending.
export async function startServer(handler, { tls = null, port = 0, host = '127.0.0.1', onWebSocket = null } = {}) {
  const server = tls ? https.createServer({ cert: tls.cert, key: tls.key }, handler) : http.createServer(handler);
  const sockets = new Set();
  if (onWebSocket) {
    server.on('upgrade', (req, socket) => {
      socket.on('error', () => {});
      onWebSocket(req);
      const key = req.headers['sec-websocket-key'];
      if (String(req.headers.upgrade).toLowerCase() !== 'websocket' || !key) {
        socket.destroy();
        return;
      }
      const accept = crypto.createHash('sha1').update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
      socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
        `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
    });
  }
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
      for (const socket of sockets) socket.destroy();
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}
