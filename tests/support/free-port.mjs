#!/usr/bin/env node
// Prints a loopback TCP port that can be bound now, below the kernel's ephemeral range so that
// no outgoing connection takes it before the tests listen on it.
//   node free-port.mjs PREFERRED|"" SEED
// The port tried first is PREFERRED (the one a build was configured with, which spares a
// rebuild), else one derived from SEED (the checkout's path), so that two checkouts on one
// machine start from different ports; from there it counts up to the first free one.
import net from 'node:net';
import { createHash } from 'node:crypto';

const LOW = 20000;
const SPAN = 12000;

function canBind(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen({ port, host: '127.0.0.1', exclusive: true }, () => server.close(() => resolve(true)));
  });
}

const preferred = Number(process.argv[2]);
const seed = process.argv[3] ?? '';
const start = Number.isInteger(preferred) && preferred >= LOW && preferred < LOW + SPAN
  ? preferred - LOW
  : createHash('sha256').update(seed).digest().readUInt32BE(0) % SPAN;
for (let i = 0; i < SPAN; i++) {
  const port = LOW + ((start + i) % SPAN);
  if (await canBind(port)) {
    process.stdout.write(`${port}\n`);
    process.exit(0);
  }
}
process.stderr.write(`free-port: no port from ${LOW} to ${LOW + SPAN - 1} can be bound\n`);
process.exit(1);
