// What the browser checks share: a static server for an exported folder,
// Debian's chromium started headless through puppeteer-core, and the page's
// console gathered.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

// The exit code ctest takes as "skipped".
export const kSkip = 77;

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.glb': 'model/gltf-binary',
};

// Serves folder on a free port of the loopback; resolves to {url, close}.
export function serveFolder(folder) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^([/\\])+/, '');
    const file = join(folder, path === '' ? 'index.html' : path);
    try {
      if (!file.startsWith(folder) || !statSync(file).isFile()) throw new Error('not found');
      response.writeHead(200, { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream' });
      response.end(readFileSync(file));
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((done) => {
          // A browser still open keeps its keep-alive connections; ending
          // them lets the server close now instead of when they time out.
          server.close(done);
          server.closeAllConnections();
        }) });
    });
  });
}

// The chromium to run: NADRO_CHROMIUM, else chromium (or chromium-browser)
// on PATH; null when there is none.
export function findChromium() {
  if (process.env.NADRO_CHROMIUM) return process.env.NADRO_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH || '').split(delimiter)) {
      try {
        if (dir && statSync(join(dir, name)).isFile()) return join(dir, name);
      } catch {
        // not in this folder
      }
    }
  }
  return null;
}

// Starts headless chromium with software WebGL; resolves to {browser,
// close} or throws with why it cannot start. gl 'swiftshader' is what
// headless chromium gives without a GPU; 'mesa' takes the system's GL
// through ANGLE instead (on a machine without a GPU, Mesa's llvmpipe, the
// rasteriser the desktop viewer draws with).
export async function startBrowser(width = 640, height = 480, gl = 'swiftshader') {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no chromium on PATH (scripts/install-deps.sh installs it; NADRO_CHROMIUM names another)');
  const profile = mkdtempSync(join(tmpdir(), 'nadro-chromium-'));
  const args = [
    '--headless', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    ...(gl === 'mesa' ? ['--use-angle=gl-egl', '--ignore-gpu-blocklist']
      : ['--disable-gpu', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader']),
    `--window-size=${width},${height}`,
  ];
  // Chromium refuses to start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath, args, headless: true, defaultViewport: { width, height }, timeout: 30000 });
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  return {
    browser,
    close: async () => {
      await browser.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens url in a new tab, gathering the console's errors and warnings and
// the page's own failures; waits until the page has drawn its first frame.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn' || message.type() === 'warning')
      problems.push(`${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  await page.goto(url, { waitUntil: 'load', timeout: 30000 });
  await page.waitForFunction('window.nadroPage && (window.nadroPage.failed || window.nadroPage.frames > 0)', { timeout: 30000 });
  const failed = await page.evaluate('window.nadroPage.failed');
  if (failed) throw new Error(`the page failed: ${failed}`);
  return { page, problems };
}
