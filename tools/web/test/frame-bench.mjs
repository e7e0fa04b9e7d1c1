// Frame time of the page in headless chromium (software WebGL) against the
// desktop viewer's headless frame time, on the demo scene from the start
// camera, taking turns ROUNDS times: the median of each and their ratio.
//   node frame-bench.mjs --zqs ZQS --viewer NADRO --run-dir DIR [--rounds N]
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { kSkip, openPage, serveFolder, startBrowser } from './browser.mjs';

const { values: options } = parseArgs({
  options: { zqs: { type: 'string' }, viewer: { type: 'string' }, 'run-dir': { type: 'string' }, rounds: { type: 'string', default: '5' } },
});
const rounds = Math.max(1, Number.parseInt(options.rounds, 10) || 5);
const kViewerFrames = 600;
const kPageFrames = 120;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Milliseconds a frame of the viewer, headless and unpaced, from its --stats.
function viewerFrame() {
  const run = spawnSync(resolve(options.viewer), ['--headless', '--frames', String(kViewerFrames), '--stats'], {
    cwd: resolve(options['run-dir']), env: { ...process.env, SDL_VIDEODRIVER: 'offscreen' },
  });
  const out = `${run.stdout}${run.stderr}`;
  const match = /(\d+) frames in ([\d.]+) s/.exec(out);
  if (!match) throw new Error(`the viewer's --stats said: ${out}`);
  return (Number(match[2]) * 1000) / Number(match[1]);
}

const work = mkdtempSync(join(tmpdir(), 'nadro-web-bench-'));
try {
  const folder = join(work, 'page');
  execFileSync(resolve(options.zqs), ['web', join(resolve(options['run-dir']), 'nadro', 'nadro22h.zqs'), '-o', folder], { stdio: 'ignore' });
  let browser;
  try {
    browser = await startBrowser(640, 480);
  } catch (error) {
    console.log(`skipped: the browser cannot start (${String(error.message || error).split('\n')[0]})`);
    process.exit(kSkip);
  }
  const server = await serveFolder(folder);
  try {
    // The play held after 150 frames, as the viewer's README picture.
    const { page } = await openPage(browser.browser, `${server.url}?frames=150`);
    await page.waitForFunction('nadroPage.steps >= 150', { timeout: 60000 });
    await page.evaluate('nadroPage.timeFrames(10)');  // shaders compiled, caches warm
    const pageTimes = [];
    const viewerTimes = [];
    for (let round = 0; round < rounds; round++) {
      viewerTimes.push(viewerFrame());
      pageTimes.push(median(await page.evaluate(`nadroPage.timeFrames(${kPageFrames})`)));
    }
    const p = median(pageTimes);
    const v = median(viewerTimes);
    console.log(`frame time, median of ${rounds} rounds: page (headless chromium, software WebGL) ${p.toFixed(2)} ms, ` +
      `viewer (headless, Mesa) ${v.toFixed(2)} ms, ratio ${(p / v).toFixed(2)}`);
  } finally {
    await browser.close();
    await server.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
