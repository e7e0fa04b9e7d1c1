// The exported demo in Babylon.js, which runs KHR_interactivity: a real
// pointer click on the office door opens it through the file's own graph,
// and the banner's chain at start (the carrier's end trigger unrolls it)
// runs; the same file with the graph taken out does neither.
//   node babylon-door.mjs --zqs ZQS --run-dir DIR --page-dir DIR --work-dir DIR
// Exit code 0 passed, 1 failed, 77 skipped (the browser cannot start).
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { kSkip, serveFolder, startBrowser } from './browser.mjs';

const { values: options } = parseArgs({
  options: { zqs: { type: 'string' }, 'run-dir': { type: 'string' }, 'page-dir': { type: 'string' }, 'work-dir': { type: 'string' } },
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

// Opens file in the page and clicks the door's centre; resolves to how far
// the door turned within seconds after the click, and the banner's Y scale
// then.
async function clickDoor(browser, url, file, seconds) {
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

async function main() {
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  for (const name of ['index.html', 'babylon-check.js']) copyFileSync(join(options['page-dir'], name), join(work, name));
  execFileSync(options.zqs, ['export', join(options['run-dir'], 'nadro', 'nadro22h.zqs'), '-o', join(work, 'demo.glb')],
    { stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 });
  const bytes = readFileSync(join(work, 'demo.glb'));
  const json = glbJson(bytes);
  expect(json.extensions && json.extensions.KHR_interactivity, 'the export carries no KHR_interactivity graph');
  delete json.extensions.KHR_interactivity;
  json.extensionsUsed = json.extensionsUsed.filter((name) => name !== 'KHR_interactivity' && name !== 'KHR_node_selectability');
  writeFileSync(join(work, 'no-graph.glb'), withJson(bytes, json));

  let browser;
  try {
    browser = await startBrowser(640, 480);
  } catch (error) {
    console.log(`skipped: chromium cannot start (${String(error.message || error).split('\n')[0]})`);
    process.exit(kSkip);
  }
  const server = await serveFolder(work);
  try {
    const withGraph = await clickDoor(browser.browser, server.url, 'demo.glb', 8);
    console.log(`with the graph: clicked at ${withGraph.x.toFixed(0)}, ${withGraph.y.toFixed(0)}; the door turned ` +
      `${withGraph.turned.toFixed(1)} degrees; the banner's Y scale is ${withGraph.banner.toFixed(3)}`);
    expect(withGraph.problems.length === 0, `Babylon.js reported: ${withGraph.problems.join(' | ')}`);
    expect(withGraph.turned >= kOpenDegrees, `the click did not open the door (pictures in ${work})`);
    expect(withGraph.banner > 0.95, 'the banner did not unroll at start');
    console.log(`a second click: the door stands ${withGraph.closedTo.toFixed(1)} degrees from closed`);
    expect(withGraph.closedTo <= 1, 'a second click did not close the door');
    console.log(`the cart ran over ${withGraph.cart.range.toFixed(2)} units and turned ${withGraph.cart.turns} times in ${withGraph.cart.seconds.toFixed(1)} s`);
    expect(withGraph.cart.range > 1 && withGraph.cart.turns >= 1, 'the cart did not run to and fro from the start');
    const without = await clickDoor(browser.browser, server.url, 'no-graph.glb', 2);
    console.log(`without the graph: the door turned ${without.turned.toFixed(1)} degrees; the banner's Y scale is ${without.banner.toFixed(3)}`);
    expect(without.turned < 1, 'the door moved without the graph: the check would not see a broken graph');
    expect(without.banner < 0.1, 'the banner unrolled without the graph');
    expect(without.cart.range < 0.01, 'the cart moved without the graph');
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error instanceof Failure ? `failed: ${error.message}` : error);
  process.exit(1);
});
