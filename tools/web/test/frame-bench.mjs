// Frame time of the page in headless chromium (software WebGL) against the
// desktop viewer's headless frame time, on the demo scene from the start
// camera, taking turns ROUNDS times: the median of each and their ratio.
//   node frame-bench.mjs --zqs ZQS --viewer NADRO --run-dir DIR [--rounds N] [--gl swiftshader|mesa]
// Two pairs of like with like:
//   back to back: from the start camera, the viewer's --stats run of 600
//     frames (each with its swap, no vsync) against the page's pictures
//     drawn back to back with only the last waited for (a one-pixel read
//     that the GL answers only when the picture is finished);
//   walk: the demo's recorded walk (demo-walk.txt), the viewer's --timedemo
//     (each frame finished) against the page drawing from the same camera
//     poses, each picture waited for;
// and the ratio that the figures of earlier runs gave: each of the page's
// pictures waited for against the viewer's back-to-back frames.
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
const kWalkFile = join('nadro', 'demo-walk.txt');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

function runViewer(args) {
  const run = spawnSync(resolve(options.viewer), ['--headless', ...args], {
    cwd: resolve(options['run-dir']), env: { ...process.env, SDL_VIDEODRIVER: 'offscreen' },
  });
  return `${run.stdout}${run.stderr}`;
}

// Milliseconds a frame of the viewer, headless and unpaced, from its --stats.
function viewerFrame() {
  const out = runViewer(['--frames', String(kViewerFrames), '--stats']);
  const match = /(\d+) frames in ([\d.]+) s/.exec(out);
  if (!match) throw new Error(`the viewer's --stats said: ${out}`);
  return (Number(match[2]) * 1000) / Number(match[1]);
}

// The median milliseconds of the viewer's frames along the recorded walk.
function viewerWalkFrame() {
  const out = runViewer(['--timedemo', kWalkFile]);
  const match = /median ([\d.]+) ms/.exec(out);
  if (!match) throw new Error(`the viewer's --timedemo said: ${out}`);
  return Number(match[1]);
}

// The camera matrices of the recorded walk, one a frame.
function walkPoses() {
  const poses = [];
  for (const line of readFileSync(join(resolve(options['run-dir']), kWalkFile), 'utf8').split('\n')) {
    const match = /camera=([^\s]+(?: [^\s]+){15})/.exec(line);
    if (match) poses.push(match[1].split(' ').map(Number));
  }
  if (poses.length === 0) throw new Error(`no camera poses in ${kWalkFile}`);
  return poses;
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
    const poses = walkPoses();
    const loadBefore = load();
    const waited = [];
    const run = [];
    const walk = [];
    const viewerTimes = [];
    const viewerWalk = [];
    for (let round = 0; round < rounds; round++) {
      viewerTimes.push(viewerFrame());
      viewerWalk.push(viewerWalkFrame());
      waited.push(median(await page.evaluate(`nadroPage.timeFrames(${kPageFrames})`)));
      run.push(await page.evaluate(`nadroPage.timeRun(${kPageFrames})`));
      walk.push(median(await page.evaluate((all) => window.nadroPage.timePoses(all), poses)));
    }
    const v = median(viewerTimes);
    // Besides the ratio of the medians, the median of each round's ratio:
    // the load of a shared machine changes between rounds more than within.
    const roundRatios = (page, viewer) => median(page.map((p, i) => p / viewer[i])).toFixed(2);
    const pair = (label, page, viewer) =>
      `${label}: page ${median(page).toFixed(2)} ms, viewer ${median(viewer).toFixed(2)} ms, ratio ${(median(page) / median(viewer)).toFixed(2)} ` +
      `(by round ${roundRatios(page, viewer)})`;
    console.log(`page's GL: ${info.gl}; ${info.width} x ${info.height} pixels, ${info.calls} draw calls, ${info.triangles} triangles ` +
      `(${info.cellsShown} of ${info.cells} cells) from the start camera`);
    console.log(`  ${pair('back to back', run, viewerTimes)}; ${pair(`the walk (${poses.length} frames, each finished)`, walk, viewerWalk)}`);
    console.log(`frame time, median of ${rounds} rounds: page (headless chromium, ${options.gl}) ${median(waited).toFixed(2)} ms each waited for, ` +
      `viewer (headless, Mesa) ${v.toFixed(2)} ms, ratio ${(median(waited) / v).toFixed(2)} (by round ${roundRatios(waited, viewerTimes)}); ` +
      `load average ${loadBefore} -> ${load()}`);
  } finally {
    await browser.close();
    await server.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
