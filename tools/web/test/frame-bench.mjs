// Frame time of the page in headless chromium (software WebGL) against the
// desktop viewer's headless frame time, on the demo scene from the start
// camera, taking turns ROUNDS times: the median of each and their ratio.
//   node frame-bench.mjs --zqs ZQS --viewer NADRO --run-dir DIR [--rounds N] [--gl swiftshader|mesa]
// The page's figures: each picture drawn and waited for (a one-pixel read
// that the GL can answer only when the picture is finished), the ratio's
// figure; pictures drawn back to back and only the last waited for, as the
// viewer's run goes; and each picture waited for while the camera turns,
// so that the cells in view change. The viewer's: its --stats run of 600
// frames, each with its swap, no vsync.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { kSkip, openPage, serveFolder, startBrowser } from './browser.mjs';

const { values: options } = parseArgs({
  options: {
    zqs: { type: 'string' }, viewer: { type: 'string' }, 'run-dir': { type: 'string' },
    rounds: { type: 'string', default: '5' }, gl: { type: 'string', default: 'swiftshader' },
  },
});
const rounds = Math.max(1, Number.parseInt(options.rounds, 10) || 5);
const kViewerFrames = 600;
const kPageFrames = 120;
// Radians a picture while turning: a quarter turn in 120 pictures.
const kTurn = Math.PI / 2 / kPageFrames;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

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
    browser = await startBrowser(640, 480, options.gl);
  } catch (error) {
    console.log(`skipped: the browser cannot start (${String(error.message || error).split('\n')[0]})`);
    process.exit(kSkip);
  }
  const server = await serveFolder(folder);
  try {
    // The play held after 150 frames, as the viewer's README picture.
    let page;
    try {
      ({ page } = await openPage(browser.browser, `${server.url}?frames=150`));
    } catch (error) {
      console.log(`skipped: the page cannot draw with --gl ${options.gl} (${String(error.message || error).split('\n')[0]})`);
      process.exit(kSkip);
    }
    await page.waitForFunction('nadroPage.steps >= 150', { timeout: 60000 });
    await page.evaluate('nadroPage.timeFrames(10)');  // shaders compiled, caches warm
    const info = await page.evaluate('nadroPage.drawInfo()');
    const loadBefore = load();
    const waited = [];
    const run = [];
    const turning = [];
    const viewerTimes = [];
    for (let round = 0; round < rounds; round++) {
      viewerTimes.push(viewerFrame());
      waited.push(median(await page.evaluate(`nadroPage.timeFrames(${kPageFrames})`)));
      run.push(await page.evaluate(`nadroPage.timeRun(${kPageFrames})`));
      turning.push(median(await page.evaluate(`nadroPage.timeFrames(${kPageFrames}, ${kTurn})`)));
    }
    const v = median(viewerTimes);
    const figure = (label, values) => `${label} ${median(values).toFixed(2)} ms (ratio ${(median(values) / v).toFixed(2)})`;
    console.log(`page's GL: ${info.gl}; ${info.width} x ${info.height} pixels, ${info.calls} draw calls, ${info.triangles} triangles ` +
      `(${info.cellsShown} of ${info.cells} cells) from the start camera`);
    console.log(`  ${figure('each picture waited for', waited)}; ${figure('back to back', run)}; ${figure('turning', turning)}`);
    console.log(`frame time, median of ${rounds} rounds: page (headless chromium, ${options.gl}) ${median(waited).toFixed(2)} ms, ` +
      `viewer (headless, Mesa) ${v.toFixed(2)} ms, ratio ${(median(waited) / v).toFixed(2)}; load average ${loadBefore} -> ${load()}`);
  } finally {
    await browser.close();
    await server.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
