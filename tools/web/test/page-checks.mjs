// The page in a real browser (headless chromium), on folders written by
// zqs web: one check a run.
//   node page-checks.mjs CHECK --zqs ZQS --viewer NADRO --run-dir DIR --work-dir DIR
// Checks: start (no console problem of ours, the first frame like the
// viewer's, the banner's chain), door (a click opens it, changing the
// pixels it changes in the viewer), walk (a second of W as far as the
// viewer's measured second), elevator, imported.
// Exit code 0 passed, 1 failed, 77 skipped (the browser cannot start).
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { kSkip, openPage, serveFolder, startBrowser } from './browser.mjs';

const { positionals, values: options } = parseArgs({
  allowPositionals: true,
  options: { zqs: { type: 'string' }, viewer: { type: 'string' }, 'run-dir': { type: 'string' }, 'work-dir': { type: 'string' } },
});
for (const name of ['zqs', 'viewer', 'run-dir', 'work-dir']) if (options[name]) options[name] = resolve(options[name]);
const check = positionals[0];
const here = dirname(fileURLToPath(import.meta.url));
const work = resolve(options['work-dir'], check || 'none');
const demoScene = join(options['run-dir'], 'nadro', 'nadro22h.zqs');

// The viewer walks 0.1 units a frame at 60 frames a second: the speed the
// page's walk is held to where the viewer's own walk cannot be measured.
const kWalkUnitsPerSecond = 6;
// Regions of the 640 x 480 picture, [x0, y0, x1, y1]: the office door
// straight ahead of the start camera, the banner on the left.
const kDoor = [285, 215, 355, 340];
const kBanner = [20, 150, 195, 285];

class Failure extends Error {}

function expect(condition, text) {
  if (!condition) throw new Failure(text);
}

function run(program, args, cwd) {
  return execFileSync(program, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 }).toString();
}

// Problems that are ours: the browser's own remarks about its software GL
// driver are not.
function ourProblems(problems) {
  return problems.filter((text) => !/GL Driver Message|GPU stall|SwiftShader|WebGL-0x/.test(text));
}

function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

async function waitFor(page, what, expression, timeout = 20000) {
  try {
    await page.waitForFunction(expression, { timeout, polling: 50 });
  } catch {
    throw new Failure(`timed out waiting for ${what}`);
  }
}

// ---- Pictures: the comparison of the export's picture check, by structure.

const kMap = [64, 48];

function contrastMap(picture, mirrored = false) {
  const args = [picture, ...(mirrored ? ['-flop'] : []), '-colorspace', 'Gray', '-lat', '16x16-0%',
    '-resize', `${kMap[0]}x${kMap[1]}!`, '-depth', '8', 'gray:-'];
  return [...execFileSync('convert', args, { maxBuffer: 1 << 24 })];
}

function correlation(a, b) {
  const mean = (v) => v.reduce((s, x) => s + x, 0) / v.length;
  const ma = mean(a), mb = mean(b);
  let sab = 0, saa = 0, sbb = 0;
  for (let i = 0; i < a.length; i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) ** 2;
    sbb += (b[i] - mb) ** 2;
  }
  return saa === 0 || sbb === 0 ? 0 : sab / Math.sqrt(saa * sbb);
}

// Mean absolute difference per channel over a region, 0..255.
function regionDifference(a, b, box) {
  const crop = (picture) => [...execFileSync('convert', [picture, '-crop',
    `${box[2] - box[0]}x${box[3] - box[1]}+${box[0]}+${box[1]}`, '+repage', '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 })];
  const pa = crop(a), pb = crop(b);
  let total = 0;
  for (let i = 0; i < pa.length; i++) total += Math.abs(pa[i] - pb[i]);
  return total / Math.max(pa.length, 1);
}

// Which pixels of the region differ by more than 40 (of 255, summed over
// the channels) between two pictures.
function changeMask(a, b, box) {
  const crop = (picture) => execFileSync('convert', [picture, '-crop', `${box[2] - box[0]}x${box[3] - box[1]}+${box[0]}+${box[1]}`,
    '+repage', '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
  const pa = crop(a), pb = crop(b);
  const mask = new Uint8Array(pa.length / 3);
  for (let i = 0; i < mask.length; i++) {
    const d = Math.abs(pa[3 * i] - pb[3 * i]) + Math.abs(pa[3 * i + 1] - pb[3 * i + 1]) + Math.abs(pa[3 * i + 2] - pb[3 * i + 2]);
    mask[i] = d > 40 ? 1 : 0;
  }
  return mask;
}

function meanColour(picture, box) {
  const text = execFileSync('convert', [picture, '-crop', `${box[2] - box[0]}x${box[3] - box[1]}+${box[0]}+${box[1]}`,
    '+repage', '-resize', '1x1!', '-depth', '8', 'rgb:-']);
  return [...text];
}

// ---- The checks

async function checkStart(browser, url) {
  // The viewer's first frame, and the page's after one viewer frame.
  const viewerPicture = join(work, 'viewer-first.png');
  run(options.viewer, ['--headless', '--frames', '1', '--screenshot', viewerPicture], options['run-dir']);
  const { page, problems } = await openPage(browser, `${url}?frames=1`);
  await waitFor(page, 'the first viewer frame', 'nadroPage.steps >= 1 && nadroPage.frames >= 2');
  const pagePicture = join(work, 'page-first.png');
  await page.screenshot({ path: pagePicture });
  const viewer = contrastMap(viewerPicture);
  const match = correlation(viewer, contrastMap(pagePicture));
  const mirror = correlation(viewer, contrastMap(pagePicture, true));
  console.log(`first frame against the viewer's: ${match.toFixed(3)}; its mirror image: ${mirror.toFixed(3)}`);
  expect(match >= 0.5 && match >= mirror + 0.3, `the page's first frame does not look like the viewer's (pictures in ${work})`);
  await page.close();

  // The banner's chain at start: the carrier's end trigger unrolls the
  // banner, whose end starts the fan.
  const played = await openPage(browser, url);
  await waitFor(played.page, 'the banner to unroll and the fan to start',
    'nadroPage.object("401").curFrame === 40 && nadroPage.object("401").animWS === 0 && nadroPage.object("411").animWS === 1');
  const triggers = await played.page.evaluate('nadroPage.triggers.map((t) => t.join(" "))');
  const order = ['212474115 EEXECUTE_ANIMEND', '401 EEXECUTE_ANIMSTART', '401 EEXECUTE_ANIMEND', '411 EEXECUTE_ANIMSTART'];
  let at = -1;
  for (const wanted of order) {
    const next = triggers.indexOf(wanted, at + 1);
    expect(next > at, `the chain's triggers came as ${triggers.slice(0, 12).join(', ')}`);
    at = next;
  }
  await sleep(300);
  const unrolled = join(work, 'page-unrolled.png');
  await played.page.screenshot({ path: unrolled });
  const [r, g, b] = meanColour(unrolled, kBanner);
  console.log(`banner region after the chain: rgb ${r} ${g} ${b}`);
  expect(r - (g + b) / 2 > 40, 'the banner did not unroll in the picture');
  const ours = ourProblems([...problems, ...played.problems]);
  expect(ours.length === 0, `the page reported: ${ours.join(' | ')}`);
}

async function checkDoor(browser, url) {
  const { page, problems } = await openPage(browser, url);
  await waitFor(page, 'the start to settle', 'nadroPage.steps > 45');
  const before = join(work, 'door-closed.png');
  await page.screenshot({ path: before });
  await page.mouse.click(320, 285);
  await waitFor(page, 'the door to open', 'nadroPage.object("301").curFrame === 30 && nadroPage.object("301").animWS === 0');
  await sleep(100);
  const after = join(work, 'door-open.png');
  await page.screenshot({ path: after });
  const changed = regionDifference(before, after, kDoor);
  const elsewhere = regionDifference(before, after, [0, 380, 200, 480]);
  console.log(`door region changed by ${changed.toFixed(1)}, the floor at the left by ${elsewhere.toFixed(1)}`);
  expect(changed > 20, 'the door region hardly changed after the click');
  expect(elsewhere < 5, 'the picture changed away from the door');

  // The viewer's pictures before and after the same click (in a virtual X
  // server): the pixels of the door's region that the click changes are
  // the same ones in both.
  const viewerBefore = join(work, 'viewer-door-closed.png');
  const viewerAfter = join(work, 'viewer-door-open.png');
  const viewer = spawnSync('python3', [join(here, 'viewer_click.py'), '--viewer', options.viewer, '--run-dir', options['run-dir'],
    '--work-dir', join(work, 'viewer'), '320', '285', viewerBefore, viewerAfter], { timeout: 90000 });
  if (viewer.status === kSkip) {
    console.log(`no comparison with the viewer's picture: ${viewer.stdout.toString().trim()}`);
  } else {
    expect(viewer.status === 0, `the viewer's click did not run: ${viewer.stdout}${viewer.stderr}`);
    const pageMask = changeMask(before, after, kDoor);
    const viewerMask = changeMask(viewerBefore, viewerAfter, kDoor);
    let both = 0, either = 0;
    for (let i = 0; i < pageMask.length; i++) {
      both += pageMask[i] && viewerMask[i] ? 1 : 0;
      either += pageMask[i] || viewerMask[i] ? 1 : 0;
    }
    const overlap = both / Math.max(either, 1);
    console.log(`pixels of the door region the click changed: the page's and the viewer's overlap by ${overlap.toFixed(3)}`);
    expect(overlap > 0.6, `the click changed other pixels than in the viewer's picture (pictures in ${work})`);
  }
  const ours = ourProblems(problems);
  expect(ours.length === 0, `the page reported: ${ours.join(' | ')}`);
}

// The desktop viewer's walk-mode speed (units a second), measured as the
// page's is: W held for a second in a virtual X server. Null where that
// cannot run.
function viewerWalkSpeed() {
  const walk = spawnSync('python3', [join(here, 'viewer_walk.py'), '--viewer', options.viewer, '--run-dir', options['run-dir'],
    '--work-dir', join(work, 'viewer'), '1.0'], { timeout: 90000 });
  if (walk.status === kSkip) {
    console.log(`no measured walk of the viewer: ${walk.stdout.toString().trim()}`);
    return null;
  }
  expect(walk.status === 0, `the viewer's walk did not run: ${walk.stdout}${walk.stderr}`);
  const { seconds, distance } = JSON.parse(walk.stdout.toString().trim().split('\n').pop());
  console.log(`W held ${seconds.toFixed(3)} s in the viewer: walked ${distance.toFixed(3)} units (${(distance / seconds).toFixed(2)} a second)`);
  return distance / seconds;
}

async function checkWalk(browser, url) {
  const viewerSpeed = viewerWalkSpeed() ?? kWalkUnitsPerSecond;
  const { page, problems } = await openPage(browser, `${url}?navigate=walk`);
  await waitFor(page, 'walk mode', 'nadroPage.camera().mode === "walk" && nadroPage.steps > 5');
  const start = await page.evaluate('nadroPage.camera().position');
  await page.keyboard.down('KeyW');
  await sleep(1000);
  await page.keyboard.up('KeyW');
  await sleep(100);
  const end = await page.evaluate('nadroPage.camera().position');
  const held = await page.evaluate('nadroPage.keyTimes.KeyW');
  const distance = Math.hypot(end[0] - start[0], end[2] - start[2]);
  const seconds = (held.up - held.down) / 1000;
  console.log(`W held ${seconds.toFixed(3)} s in the page: walked ${distance.toFixed(3)} units ` +
    `(${(distance / seconds).toFixed(2)} a second; the viewer's walk: ${viewerSpeed.toFixed(2)}); eye ${start[1].toFixed(3)} -> ${end[1].toFixed(3)}`);
  // Measured against how long each saw the key down: a loaded machine may
  // stretch the second the test waits.
  expect(seconds > 0.9 && Math.abs(distance / seconds - viewerSpeed) <= 0.1 * viewerSpeed,
    'a second of W does not walk as far as the viewer within 10%');
  expect(Math.abs(end[1] - start[1]) < 0.01, 'the eye did not keep its height over the flat floor');
  // On towards the closed office door: the camera stops before it.
  await page.keyboard.down('KeyW');
  await sleep(1500);
  await page.keyboard.up('KeyW');
  const stopped = await page.evaluate('nadroPage.camera().position');
  console.log(`walking on: stopped at z ${stopped[2].toFixed(3)} (the door stands at z 10)`);
  expect(stopped[2] < 10 - 0.3 && stopped[2] > 8.5, 'the closed door did not stop the camera');
  // Opened with a click, the door lets the same walk pass.
  await page.mouse.click(320, 240);
  await waitFor(page, 'the door to open', 'nadroPage.object("301").curFrame === 30');
  await page.keyboard.down('KeyW');
  await sleep(800);
  await page.keyboard.up('KeyW');
  const through = await page.evaluate('nadroPage.camera().position');
  console.log(`after the click: walked on to z ${through[2].toFixed(3)}`);
  expect(through[2] > 11, 'the open door still stopped the camera');
  const ours = ourProblems(problems);
  expect(ours.length === 0, `the page reported: ${ours.join(' | ')}`);
}

async function checkElevator(browser, url) {
  for (const mode of ['fly', 'walk']) {
    const { page, problems } = await openPage(browser, `${url}?navigate=${mode}`);
    await waitFor(page, 'the start to settle', 'nadroPage.steps > 5');
    await page.keyboard.press('F4');
    await waitFor(page, 'the cabin camera', 'nadroPage.camera().id === "111"');
    const bottom = await page.evaluate('nadroPage.camera().position');
    await page.keyboard.press('KeyH');
    await waitFor(page, 'the cabin to start', 'nadroPage.object("212474115").animWS === 1');
    await waitFor(page, 'the cabin to arrive', 'nadroPage.object("212474115").curFrame === 60 && nadroPage.object("212474115").animWS === 0');
    await sleep(100);
    const top = await page.evaluate('nadroPage.camera().position');
    const rise = top[1] - bottom[1];
    console.log(`${mode} mode: the cabin carried the camera from y ${bottom[1].toFixed(3)} to ${top[1].toFixed(3)}`);
    // The cabin rises 3 units in 60 frames; its first frame is stepped by
    // the H key's job after that frame's ride, so the viewer carries the
    // camera 59 of them (in walk mode the cabin's floor carries it all).
    const wanted = mode === 'fly' ? 3 * 59 / 60 : 3;
    expect(Math.abs(rise - wanted) < 0.02, `${mode} mode: the camera did not ride up to the gallery (${wanted.toFixed(2)} units)`);
    await page.keyboard.press('F4');
    await page.keyboard.press('F4');
    await waitFor(page, 'F4 to come round to the start camera', 'nadroPage.camera().id === "101"', 5000);
    const ours = ourProblems(problems);
    expect(ours.length === 0, `the page reported: ${ours.join(' | ')}`);
    await page.close();
  }
}

async function checkImported(browser, url) {
  const { page, problems } = await openPage(browser, url);
  await waitFor(page, 'a few frames', 'nadroPage.frames > 3');
  const picture = join(work, 'imported.png');
  await page.screenshot({ path: picture });
  const spread = Number(execFileSync('convert', [picture, '-colorspace', 'Gray', '-format', '%[fx:standard_deviation]', 'info:']).toString());
  console.log(`imported building: picture's spread of grey ${spread.toFixed(3)}`);
  expect(spread > 0.05, 'the imported building draws no picture');
  const start = await page.evaluate('nadroPage.camera().position');
  await page.keyboard.down('KeyA');
  await sleep(400);
  await page.keyboard.up('KeyA');
  const moved = await page.evaluate('nadroPage.camera().position');
  expect(Math.hypot(moved[0] - start[0], moved[1] - start[1], moved[2] - start[2]) > 0.5, 'A did not move the camera');
  const ours = ourProblems(problems);
  expect(ours.length === 0, `the page reported: ${ours.join(' | ')}`);
}

const kChecks = { start: checkStart, door: checkDoor, walk: checkWalk, elevator: checkElevator, imported: checkImported };

async function main() {
  if (!kChecks[check]) {
    console.error(`usage: node page-checks.mjs ${Object.keys(kChecks).join('|')} --zqs ZQS --viewer NADRO --run-dir DIR --work-dir DIR`);
    return 2;
  }
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  const folder = join(work, 'page');
  if (check === 'imported') {
    const model = '/usr/share/assimp/models/IFC/AC14-FZK-Haus.ifc';
    if (!existsSync(model)) {
      console.log(`skipped: no ${model} (Debian's assimp-testmodels)`);
      return kSkip;
    }
    run(options.zqs, ['import', model, '-o', join(work, 'house.zqs')], work);
    run(options.zqs, ['web', join(work, 'house.zqs'), '-o', folder], work);
  } else {
    run(options.zqs, ['web', demoScene, '-o', folder], work);
  }
  let browser;
  try {
    browser = await startBrowser(640, 480);
  } catch (error) {
    console.log(`skipped: the browser cannot start (${String(error.message || error).split('\n')[0]})`);
    return kSkip;
  }
  const server = await serveFolder(folder);
  try {
    await kChecks[check](browser.browser, server.url);
  } catch (error) {
    console.log(`FAILED: ${error instanceof Failure ? error.message : error.stack || error}\n  pictures in ${work}`);
    return 1;
  } finally {
    await browser.close();
    await server.close();
  }
  console.log('passed');
  return 0;
}

process.exitCode = await main();
