// Serves the web page's folder on the loopback address, for a person's
// browser and for the browser tests:
//   node serve.mjs FOLDER [PORT]
// Prints the address once it listens ("KAVREL: http://127.0.0.1:PORT/").
// PORT 0 takes any free port; without PORT the first free from 8022 on.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// Compressed files, by path, with the time of the file they were made from.
const compressed = new Map();

function gzipped(file, stat) {
  const cached = compressed.get(file);
  if (cached && cached.mtime === stat.mtimeMs) return cached.body;
  const body = zlib.gzipSync(fs.readFileSync(file), { level: 9 });
  compressed.set(file, { mtime: stat.mtimeMs, body });
  return body;
}

export function startServer(folder, port, host = '127.0.0.1') {
  const root = fs.realpathSync(folder);
  const server = http.createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405).end();
      return;
    }
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    // Only files below the folder: the path is resolved, then checked.
    const file = path.resolve(root, '.' + path.posix.normalize(name));
    if (file !== root && !file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    let stat;
    try {
      stat = fs.statSync(file);
    } catch {
      stat = null;
    }
    if (!stat || !stat.isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    const headers = {
      'Content-Type': types[path.extname(file).toLowerCase()] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
    };
    let body;
    if (/\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
      body = gzipped(file, stat);
      headers['Content-Encoding'] = 'gzip';
    } else {
      body = fs.readFileSync(file);
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve(server);
    });
  });
}

async function main() {
  const [folder, portText] = process.argv.slice(2);
  if (!folder) {
    process.stderr.write('usage: node serve.mjs FOLDER [PORT]\n  serves FOLDER on 127.0.0.1 (PORT 0: any free port; default: the first free from 8022)\n');
    process.exit(2);
  }
  let server = null;
  if (portText !== undefined) {
    server = await startServer(folder, Number(portText));
  } else {
    for (let port = 8022; !server && port < 8122; ++port) {
      try {
        server = await startServer(folder, port);
      } catch (error) {
        if (error.code !== 'EADDRINUSE') throw error;
      }
    }
  }
  if (!server) {
    process.stderr.write('serve.mjs: no free port from 8022 to 8121\n');
    process.exit(1);
  }
  process.stdout.write(`KAVREL: http://127.0.0.1:${server.address().port}/\n`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) main();
