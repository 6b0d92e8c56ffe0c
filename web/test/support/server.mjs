// A loopback server for page tests. It answers like the program's page server: a request path
// becomes an asset key, missing keys fall back to "<key>.html", "<key>/index.html" and finally
// "/index.html", and every page carries the content-security policy.
import { readFile, realpath, stat } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { PAGE_POLICY } from './policy.mjs';

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain',
  '.ico': 'image/vnd.microsoft.icon',
};

/**
 * The asset key and the path that decides the content type, for a request path (without its
 * query). Percent-decoding turns bytes that are not UTF-8 into U+FFFD.
 */
export function requestKey(urlPath) {
  let p = urlPath.endsWith('/') ? urlPath.slice(0, -1) : urlPath;
  p = decodePath(p);
  if (p === '') p = 'index.html';
  else if (p.startsWith('/')) p = p.slice(1);
  const key = '/' + p.split(/[/\\]/).filter(Boolean).join('/');
  return { key, typePath: p };
}

function decodePath(p) {
  const bytes = [];
  for (const m of p.matchAll(/%([0-9a-fA-F]{2})|[^%]+|%/gsu)) {
    if (m[1]) bytes.push(parseInt(m[1], 16));
    else bytes.push(...Buffer.from(m[0], 'utf8'));
  }
  return Buffer.from(bytes).toString('utf8');
}

/** The keys tried for a request, in order. */
export function candidateKeys(key) {
  return [key, `${key}.html`, `${key}/index.html`, '/index.html'];
}

/** Content type from the body's signature, else from the requested path's extension. */
export function contentType(body, typePath) {
  if (body.length >= 4 && body.subarray(0, 4).equals(Buffer.from([0, 0x61, 0x73, 0x6d]))) {
    return 'application/wasm';
  }
  if (body.length >= 8 && body.subarray(0, 8).equals(Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'))) {
    return 'image/png';
  }
  return TYPES[path.posix.extname(typePath).toLowerCase()] ?? 'text/html';
}

/**
 * Reads the file of a key under root, or null. The asset table holds no key with "." or ".."
 * components and nothing outside the tree, so neither may reach the file system here.
 */
async function readKey(root, key) {
  const parts = key.split('/').slice(1);
  if (parts.some((s) => s === '.' || s === '..' || s.includes('\0'))) return null;
  const file = path.join(root, ...parts);
  try {
    if (!(await stat(file)).isFile()) return null;
    const real = await realpath(file);
    if (!real.startsWith(root + path.sep)) return null;
    return await readFile(real);
  } catch (err) {
    if (err.code === 'ENOENT' || err.code === 'ENOTDIR' || err.code === 'ENAMETOOLONG') return null;
    throw err;
  }
}

/** Where pages report policy violations to this server. */
export const REPORT_PATH = '/__kova-test/policy-report';
const MAX_REPORT_BYTES = 64 * 1024;

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > limit) req.destroy(new Error('report too large'));
      else chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

/**
 * Serves the tree at `root` on 127.0.0.1 at an ephemeral port. Requests whose Host is not
 * exactly this server's address are refused, so a page cannot be reached under another name.
 *
 * Pages also get the same policy as report-only with a report address on this server: the
 * browser then reports violations from every context, workers included, which neither the
 * DOM event nor the console of the page shows. The enforced header stays the program's own.
 *
 * Returns { origin, port, requests, reports, quiet, close }: `requests` records every answered
 * key, `reports` every violation report received.
 */
export async function startServer({ root, policy = PAGE_POLICY }) {
  const realRoot = await realpath(root);
  const requests = [];
  const reports = [];
  let lastReport = 0;
  let host = '';
  const server = http.createServer(async (req, res) => {
    try {
      if (req.headers.host !== host) {
        res.writeHead(421, { 'Content-Type': 'text/plain' }).end('wrong host\n');
        return;
      }
      if (req.method === 'POST' && req.url === REPORT_PATH) {
        const body = await readBody(req, MAX_REPORT_BYTES);
        let report;
        try {
          report = JSON.parse(body.toString('utf8'))['csp-report'];
        } catch {
          report = undefined;
        }
        if (report) {
          reports.push(report);
          lastReport = Date.now();
        }
        res.writeHead(report ? 204 : 400).end();
        return;
      }
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        res.writeHead(405, { Allow: 'GET, HEAD', 'Content-Type': 'text/plain' }).end();
        return;
      }
      // The raw path, not a parsed URL: ".." and backslashes must reach the key rules as sent.
      const { key, typePath } = requestKey(req.url.replace(/[?#].*$/s, ''));
      let served = null;
      let body = null;
      for (const candidate of candidateKeys(key)) {
        body = await readKey(realRoot, candidate);
        if (body) {
          served = candidate;
          break;
        }
      }
      if (!body) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('no index.html\n');
        return;
      }
      requests.push({ path: req.url, key: served });
      const headers = {
        'Content-Type': contentType(body, typePath),
        'Content-Length': body.length,
        'Cache-Control': 'no-store',
      };
      if (served.endsWith('.html')) {
        headers['Content-Security-Policy'] = policy;
        headers['Content-Security-Policy-Report-Only'] = `${policy}; report-uri ${REPORT_PATH}`;
      }
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch (err) {
      if (!res.headersSent) res.writeHead(500, { 'Content-Type': 'text/plain' });
      res.end(`${err.message}\n`);
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  host = `127.0.0.1:${port}`;
  return {
    port,
    origin: `http://${host}`,
    requests,
    reports,
    /** Resolves once no report has come in for `ms` milliseconds, counted from the call at the earliest. */
    async quiet(ms = 100) {
      const start = Date.now();
      for (;;) {
        const wait = Math.max(start, lastReport) + ms - Date.now();
        if (wait <= 0) return;
        await new Promise((resolve) => setTimeout(resolve, wait));
      }
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
