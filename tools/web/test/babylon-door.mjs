// The exported demo in Babylon.js, which runs KHR_interactivity: a real
// pointer click on the office door opens it through the file's own graph,
// and the banner's chain at start (the carrier's end trigger unrolls it)
// runs; the same file with the graph taken out does neither.
//   node babylon-door.mjs --zqs ZQS --run-dir DIR --page-dir DIR --work-dir DIR
// With --fixture PROGRAM, the scene PROGRAM writes instead (see
// tests/web/fixture/BehaviourScene.cpp): a click on a child of a clicked
// object is the child's, and one object's end starts another's play.
// Exit code 0 passed, 1 failed, 77 skipped (the browser cannot start).
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { kSkip, serveFolder, startBrowser } from './browser.mjs';

const { values: options } = parseArgs({
  options: {
    zqs: { type: 'string' }, 'run-dir': { type: 'string' }, 'page-dir': { type: 'string' }, 'work-dir': { type: 'string' },
    fixture: { type: 'string' },
  },
});
for (const name of ['zqs', 'run-dir', 'page-dir', 'work-dir']) {
  if (!options[name]) {
    console.error(`babylon-door: --${name} is needed`);
    process.exit(2);
  }
  options[name] = resolve(options[name]);
}
const work = options['work-dir'];
const kDoor = '301';  // the office door, straight ahead of the start camera
const kOpenDegrees = 80;  // its animation turns it by a quarter turn
const kBanner = '401';  // unrolled by scaling its Y axis from 1/40 to 1
const kCart = '421';  // plays from the start, to and fro (ping-pong), 4.4 units in 3.2 s

class Failure extends Error {}
function expect(condition, text) {
  if (!condition) throw new Failure(text);
}
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The .glb's JSON chunk, and the file put back together with other JSON.
function glbJson(bytes) {
  const length = bytes.readUInt32LE(12);
  return JSON.parse(bytes.subarray(20, 20 + length).toString('utf8'));
}
function withJson(bytes, json) {
  const length = bytes.readUInt32LE(12);
  let text = JSON.stringify(json);
  while (text.length % 4 !== 0) text += ' ';
  const head = Buffer.alloc(20);
  const rest = bytes.subarray(20 + length);
  head.write('glTF', 0, 'latin1');
  head.writeUInt32LE(2, 4);
  head.writeUInt32LE(20 + text.length + rest.length, 8);
  head.writeUInt32LE(text.length, 12);
  head.write('JSON', 16, 'latin1');
  return Buffer.concat([head, Buffer.from(text, 'utf8'), rest]);
}

// Opens file in the page; resolves to the page once Babylon.js has the
// scene, and the problems it reports as they come.
async function openScene(browser, url, file) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`);
  });
  await page.goto(`${url}index.html?file=${file}`, { waitUntil: 'load', timeout: 30000 });
  await page.waitForFunction('window.babylonCheck && (babylonCheck.ready || babylonCheck.failed)', { timeout: 60000 });
  const failed = await page.evaluate('babylonCheck.failed');
  expect(!failed, `Babylon.js did not open ${file}: ${failed}`);
  return { page, problems };
}

// How far a node has moved from where it stood.
const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

// Opens file in the page and clicks the door's centre; resolves to how far
// the door turned within seconds after the click, and the banner's Y scale
// then.
async function clickDoor(browser, url, file, seconds) {
  const { page, problems } = await openScene(browser, url, file);
  await sleep(500);
  await page.evaluate(`babylonCheck.remember(${JSON.stringify(kDoor)})`);
  const [x, y] = await page.evaluate(`babylonCheck.screenPoint(${JSON.stringify(kDoor)})`);
  await page.mouse.click(x, y);
  let turned = 0;
  for (const end = Date.now() + seconds * 1000; Date.now() < end && turned < kOpenDegrees + 5; await sleep(100))
    turned = await page.evaluate(`babylonCheck.turned(${JSON.stringify(kDoor)})`);
  // A second click, on the open leaf, closes it again (the job reverses
  // the door's play).
  let closedTo = null;
  if (turned >= kOpenDegrees) {
    const [openX, openY] = await page.evaluate(`babylonCheck.screenPoint(${JSON.stringify(kDoor)})`);
    await page.mouse.click(openX, openY);
    closedTo = turned;
    for (const end = Date.now() + seconds * 1000; Date.now() < end && closedTo > 1; await sleep(100))
      closedTo = await page.evaluate(`babylonCheck.turned(${JSON.stringify(kDoor)})`);
  }
  const banner = await page.evaluate(`babylonCheck.scaleY(${JSON.stringify(kBanner)})`);
  // The cart: how far it runs, and how often it turns. Its moves between
  // samples that differ (a slow machine draws fewer frames than it is asked
  // for, and repeats a position): a turn is a move the other way from the
  // one before. Watched for four seconds, and on a loaded machine, where a
  // pass takes longer than its 3.2 s, until it has turned (at most 20 s).
  const cartX = [];
  const cartNow = () => {
    const moves = [];
    for (let i = 1; i < cartX.length; i++)
      if (Math.abs(cartX[i] - cartX[i - 1]) > 1e-6) moves.push(Math.sign(cartX[i] - cartX[i - 1]));
    let turns = 0;
    for (let i = 1; i < moves.length; i++) turns += moves[i] !== moves[i - 1] ? 1 : 0;
    return { range: cartX.length ? Math.max(...cartX) - Math.min(...cartX) : 0, turns };
  };
  const cartStart = Date.now();
  for (;; await sleep(100)) {
    cartX.push((await page.evaluate(`babylonCheck.position(${JSON.stringify(kCart)})`))[0]);
    const elapsed = Date.now() - cartStart;
    if (elapsed >= 20000) break;
    if (elapsed >= 4000 && (cartNow().turns >= 1 || cartNow().range < 0.01)) break;
  }
  const cart = cartNow();
  cart.seconds = (Date.now() - cartStart) / 1000;
  await page.screenshot({ path: join(work, `${file}.png`) });
  await page.close();
  const ours = problems.filter((text) => !/GL Driver Message|GPU stall|SwiftShader|WebGL-0x/.test(text));
  return { turned, closedTo, banner, cart, x, y, problems: ours };
}

async function checkFixture(browser, url) {
  execFileSync(options.fixture, [join(work, 'fixture.zqs')], { stdio: ['ignore', 'pipe', 'pipe'] });
  execFileSync(options.zqs, ['export', join(work, 'fixture.zqs'), '-o', join(work, 'fixture.glb')],
    { stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 });
  const { page, problems } = await openScene(browser, url, 'fixture.glb');
  await sleep(500);
  const where = (name) => page.evaluate(`babylonCheck.position(${JSON.stringify(name)})`);
  const click = async (name) => {
    const [x, y] = await page.evaluate(`babylonCheck.screenPoint(${JSON.stringify(name)})`);
    await page.mouse.click(x, y);
  };
  const panelAt = await where('201');
  const lampAt = await where('301');
  // The knob hangs from the panel and has no events of its own.
  await click('202');
  await sleep(2000);
  const afterKnob = distance(await where('201'), panelAt);
  console.log(`a click on the knob moved the panel by ${afterKnob.toFixed(3)}`);
  expect(afterKnob < 0.01, 'a click on the knob reached the panel it hangs from');
  // The panel slides up by 1.5 in 0.8 s; its end starts the lamp (1 in 0.8 s).
  await click('201');
  let panelMoved = 0, lampMoved = 0;
  for (const end = Date.now() + 10000; Date.now() < end && (panelMoved < 1.49 || lampMoved < 0.99); await sleep(100)) {
    panelMoved = distance(await where('201'), panelAt);
    lampMoved = distance(await where('301'), lampAt);
  }
  console.log(`a click on the panel moved it by ${panelMoved.toFixed(3)}; its end moved the lamp by ${lampMoved.toFixed(3)}`);
  await page.screenshot({ path: join(work, 'fixture.png') });
  await page.close();
  expect(panelMoved > 1.4, 'a click on the panel did not slide it up');
  expect(lampMoved > 0.9, "the panel's end did not start the lamp");
  const ours = problems.filter((text) => !/GL Driver Message|GPU stall|SwiftShader|WebGL-0x/.test(text));
  expect(ours.length === 0, `Babylon.js reported: ${ours.join(' | ')}`);
}

// Starts chromium (the check is skipped when it cannot start) and serves
// the work folder while run(browser, url) runs.
async function withBrowser(run) {
  let browser;
  try {
    browser = await startBrowser(640, 480);
  } catch (error) {
    console.log(`skipped: chromium cannot start (${String(error.message || error).split('\n')[0]})`);
    process.exit(kSkip);
  }
  const server = await serveFolder(work);
  try {
    await run(browser.browser, server.url);
  } finally {
    // The browser first: the server waits for the connections it keeps.
    await browser.close();
    await server.close();
  }
}

async function main() {
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  for (const name of ['index.html', 'babylon-check.js']) copyFileSync(join(options['page-dir'], name), join(work, name));
  if (options.fixture) {
    options.fixture = resolve(options.fixture);
    await withBrowser(checkFixture);
    return;
  }
  execFileSync(options.zqs, ['export', join(options['run-dir'], 'nadro', 'nadro22h.zqs'), '-o', join(work, 'demo.glb')],
    { stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 });
  const bytes = readFileSync(join(work, 'demo.glb'));
  const json = glbJson(bytes);
  expect(json.extensions && json.extensions.KHR_interactivity, 'the export carries no KHR_interactivity graph');
  delete json.extensions.KHR_interactivity;
  json.extensionsUsed = json.extensionsUsed.filter((name) => name !== 'KHR_interactivity' && name !== 'KHR_node_selectability');
  writeFileSync(join(work, 'no-graph.glb'), withJson(bytes, json));

  await withBrowser(async (browser, url) => {
    const withGraph = await clickDoor(browser, url, 'demo.glb', 8);
    console.log(`with the graph: clicked at ${withGraph.x.toFixed(0)}, ${withGraph.y.toFixed(0)}; the door turned ` +
      `${withGraph.turned.toFixed(1)} degrees; the banner's Y scale is ${withGraph.banner.toFixed(3)}`);
    expect(withGraph.problems.length === 0, `Babylon.js reported: ${withGraph.problems.join(' | ')}`);
    expect(withGraph.turned >= kOpenDegrees, `the click did not open the door (pictures in ${work})`);
    expect(withGraph.banner > 0.95, 'the banner did not unroll at start');
    console.log(`a second click: the door stands ${withGraph.closedTo.toFixed(1)} degrees from closed`);
    expect(withGraph.closedTo <= 1, 'a second click did not close the door');
    console.log(`the cart ran over ${withGraph.cart.range.toFixed(2)} units and turned ${withGraph.cart.turns} times in ${withGraph.cart.seconds.toFixed(1)} s`);
    expect(withGraph.cart.range > 1 && withGraph.cart.turns >= 1, 'the cart did not run to and fro from the start');
    const without = await clickDoor(browser, url, 'no-graph.glb', 2);
    console.log(`without the graph: the door turned ${without.turned.toFixed(1)} degrees; the banner's Y scale is ${without.banner.toFixed(3)}`);
    expect(without.turned < 1, 'the door moved without the graph: the check would not see a broken graph');
    expect(without.banner < 0.1, 'the banner unrolled without the graph');
    expect(without.cart.range < 0.01, 'the cart moved without the graph');
  });
}

main().catch((error) => {
  console.error(error instanceof Failure ? `failed: ${error.message}` : error);
  process.exit(1);
});
