// The page that plays an exported scene (scene.glb beside it) as the
// desktop viewer plays it: from the start camera, with the viewer's keys,
// events, animations, the carrier's ride, camera switching and overlay.
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { Octree } from 'three/examples/jsm/math/Octree.js';
import { ScenePlayer, carrierWorldBox, objectsFromNodes, pointInBox } from './behaviour.js';
import { StaticBatches } from './staticbatches.js';
import { vertexLitMaterial } from './vertexlit.js';
import { Colliders, Walker, flyStep, kFlyStep } from './navigation.js';

// The viewer's frame: movement and animation advance by fixed steps, 60 a
// second (its pacing on a display).
const kFramesPerSecond = 60;
const kFrameSeconds = 1 / kFramesPerSecond;
// After a stall (a hidden tab, a slow machine) at most this many frames are
// caught up at once.
const kMostCatchUp = 10;
// The viewer's defaults where the scene says nothing else.
const kDefaultFieldOfView = 45;
const kDefaultNear = 0.1;
const kDefaultFar = 100;
const kDefaultOctreeRange = 10;
// The static geometry's cells: this many to the draw range's length, about
// as fine as the viewer's octree leaves in the demo (as many triangles
// drawn from its start camera).
const kCellsPerRange = 8;
// Light strengths that give the demo's start picture the brightness of the
// viewer's (its lights add their white ambient part inside their cones).
const kAmbientIntensity = 1.6;
const kSpotIntensity = 4;
// The viewer's walk mode in a scene with settings, and its gravity.
const kWalkMetresPerSecond = 1.4;
const kGravityMetres = 9.81;

// ?frames=N: the play stops after N viewer frames (the picture stays), as
// the viewer's --frames ends it; ?navigate=walk starts in walk mode.
const query = new URLSearchParams(window.location.search);
const kFrameLimit = Number.parseInt(query.get('frames') || '', 10);

const page = {
  ready: false,
  failed: null,
  frames: 0,      // pictures drawn
  steps: 0,       // viewer frames played
  triggers: [],   // [object id, trigger] as sent, oldest first (the last 500)
  notes: [],
  keyTimes: {},   // code: when it went down and up (ms, and steps played by then)
};
window.nadroPage = page;

const status = document.getElementById('status');
const overlay = document.getElementById('overlay');
const help = document.getElementById('help');

function fail(text) {
  page.failed = text;
  status.textContent = text;
  status.hidden = false;
}

// ---- Loading

// The viewer's fixed-function pipeline works on the colour values as they
// stand, textures included: no colour management here either.
THREE.ColorManagement.enabled = false;
const renderer = new THREE.WebGLRenderer({ antialias: false });
renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
renderer.setPixelRatio(1);
renderer.setSize(window.innerWidth, window.innerHeight);
document.body.appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0, 0, 0);
const camera = new THREE.PerspectiveCamera(kDefaultFieldOfView, window.innerWidth / window.innerHeight, kDefaultNear, kDefaultFar);
camera.matrixAutoUpdate = false;

const state = {
  json: null,
  sceneExtras: {},
  nodes: [],          // Object3D per glTF node
  objects: [],        // behaviour objects, store order
  player: null,
  cameraIds: [],      // camera objects, store order
  currentCamera: '',
  carrier: null,
  carrierBox: null,   // local {min, max} in the node's frame
  statics: new StaticBatches(),  // the static geometry, drawn in view and within range
  octreeRange: 10,
  mode: 'fly',
  walker: null,
  colliders: null,
  keys: new Set(),
  look: [0, 0],
  toggles: [],
  showOverlay: true,
};

function objectNode(object) {
  return state.nodes[object.node];
}

// The world matrix of a node put back through its parent, so that the node
// stands at world.
const scratchLocal = new THREE.Matrix4();
const scratchParent = new THREE.Matrix4();
function setWorldMatrix(node, world) {
  const local = scratchLocal.copy(world);
  if (node.parent) {
    node.parent.updateWorldMatrix(true, false);
    local.premultiply(scratchParent.copy(node.parent.matrixWorld).invert());
  }
  local.decompose(node.position, node.quaternion, node.scale);
  node.updateWorldMatrix(false, true);
}

function worldPosition(node) {
  node.updateWorldMatrix(true, false);
  const e = node.matrixWorld.elements;
  return [e[12], e[13], e[14]];
}

// The viewer draws with fixed-function lighting of white lights without
// distance falloff, worked out at the corners, and with its materials'
// colours: Lambert's terms per vertex and lights without decay come
// closest, and cost least in software.
function adoptMaterials(root) {
  const converted = new Map();
  root.traverse((object) => {
    if (!object.isMesh) return;
    const convert = (material) => {
      if (converted.has(material)) return converted.get(material);
      if (material.map) material.map.colorSpace = THREE.NoColorSpace;
      const lit = vertexLitMaterial({ color: material.color, map: material.map || null, emissive: material.emissive, name: material.name });
      converted.set(material, lit);
      return lit;
    };
    object.material = Array.isArray(object.material) ? object.material.map(convert) : convert(object.material);
  });
  root.traverse((object) => {
    if (object.isSpotLight || object.isPointLight) {
      object.decay = 0;
      object.distance = 0;
      object.intensity = kSpotIntensity;
    }
  });
  scene.add(new THREE.AmbientLight(0xffffff, kAmbientIntensity));
}

// Baked tracks: one sample a viewer frame from frame 0 to the end; a frame
// outside them shows the nearest end's pose, as the viewer's step moves
// nothing before the first and after the last key.
async function tracksOf(parser, json) {
  const byObject = new Map();
  for (const animation of json.animations || []) {
    const zqs = animation.extras && animation.extras.zqs;
    if (!zqs || typeof zqs.object !== 'string') continue;
    const tracks = [];
    for (const channel of animation.channels || []) {
      const sampler = animation.samplers[channel.sampler];
      const target = channel.target || {};
      if (!sampler || !Number.isInteger(target.node) || !state.nodes[target.node]) continue;
      const output = await parser.getDependency('accessor', sampler.output);
      const path = { translation: 'position', rotation: 'quaternion', scale: 'scale' }[target.path];
      if (!path) continue;
      tracks.push({ node: state.nodes[target.node], path, values: output.array, width: output.itemSize, count: output.count });
    }
    if (tracks.length > 0) byObject.set(zqs.object, tracks);
  }
  return byObject;
}

function poseAt(tracks, frame) {
  for (const track of tracks) {
    const k = Math.max(0, Math.min(track.count - 1, frame));
    const property = track.node[track.path];
    property.fromArray(track.values, k * track.width);
  }
}

function localBox(node) {
  // The carrier's box from its own vertices, in its own frame, as the
  // viewer computes it once at start.
  const box = new THREE.Box3();
  node.updateWorldMatrix(true, true);
  const toLocal = node.matrixWorld.clone().invert();
  node.traverse((object) => {
    if (!object.isMesh || object === undefined) return;
    const position = object.geometry.attributes.position;
    const toNode = object.matrixWorld.clone().premultiply(toLocal);
    const v = new THREE.Vector3();
    for (let i = 0; i < position.count; i++) box.expandByPoint(v.fromBufferAttribute(position, i).applyMatrix4(toNode));
  });
  return box.isEmpty() ? null : { min: box.min.toArray(), max: box.max.toArray() };
}

async function load() {
  const loader = new GLTFLoader();
  let gltf;
  try {
    gltf = await loader.loadAsync('scene.glb');
  } catch (error) {
    fail('scene.glb cannot be read: ' + (error && error.message ? error.message : error));
    return;
  }
  const parser = gltf.parser;
  const json = parser.json;
  state.json = json;
  const sceneDef = (json.scenes || [])[json.scene || 0] || {};
  state.sceneExtras = (sceneDef.extras && sceneDef.extras.zqs) || {};
  state.nodes = await Promise.all((json.nodes || []).map((_, i) => parser.getDependency('node', i)));
  scene.add(gltf.scene);
  adoptMaterials(gltf.scene);
  const range = Number((state.sceneExtras.settings || {}).octreeRange);
  state.octreeRange = range > 0 ? range : kDefaultOctreeRange;
  state.json.nodes.forEach((def, i) => {
    if (def.extras && def.extras.zqs && def.extras.zqs.type === 'octree') state.statics.add(state.nodes[i], state.octreeRange / kCellsPerRange);
  });

  const tracks = await tracksOf(parser, json);
  const objects = objectsFromNodes(json.nodes || [], () => false);
  for (const object of objects) {
    const own = tracks.get(object.id);
    if (!own) continue;
    object.hasTrack = true;
    const node = objectNode(object);
    // The object's own pose is its track's sample, moved on from where a
    // wrap left it: anchor · sample(from)⁻¹ · sample(frame), in its parent's
    // frame; the nodes it carries take their samples as they are.
    const ownTracks = own.filter((track) => track.node === node);
    const carried = own.filter((track) => track.node !== node);
    const sample = (frame) => {
      const m = new THREE.Matrix4();
      const t = new THREE.Vector3().copy(node.position), q = new THREE.Quaternion().copy(node.quaternion), sc = new THREE.Vector3().copy(node.scale);
      for (const track of ownTracks) {
        const k = Math.max(0, Math.min(track.count - 1, frame));
        ({ position: t, quaternion: q, scale: sc })[track.path].fromArray(track.values, k * track.width);
      }
      return m.compose(t, q, sc);
    };
    let anchor = null;  // null: no wrap yet, the samples as they are
    let from = 0;
    object.applyFrame = (frame) => {
      const before = worldPosition(node);
      poseAt(carried, frame);
      const local = anchor === null ? sample(frame) : anchor.clone().multiply(sample(from).invert()).multiply(sample(frame));
      local.decompose(node.position, node.quaternion, node.scale);
      const after = worldPosition(node);
      return [after[0] - before[0], after[1] - before[1], after[2] - before[2]];
    };
    object.wrapTo = (frame) => {
      node.updateMatrix();
      anchor = node.matrix.clone();
      from = frame;
    };
  }
  state.objects = objects;
  state.player = new ScenePlayer(objects, {
    onTrigger: (id, trigger) => {
      page.triggers.push([id, trigger]);
      if (page.triggers.length > 500) page.triggers.shift();
    },
    onNote: (text) => page.notes.push(text),
  });
  state.cameraIds = objects.filter((o) => o.type === 'camera').map((o) => o.id);
  state.currentCamera = state.sceneExtras.startCameraChosen || state.sceneExtras.startCamera || '';
  if (!state.player.find(state.currentCamera)) state.currentCamera = state.cameraIds[state.cameraIds.length - 1] || '';
  if (!state.player.find(state.currentCamera)) {
    fail('The scene has no camera.');
    return;
  }

  state.carrier = state.player.find(state.sceneExtras.carrierId || '212474115');
  if (state.carrier) state.carrierBox = localBox(objectNode(state.carrier));

  state.colliders = new Colliders(Octree);
  const settings = state.sceneExtras.settings || {};
  const wanted = query.get('navigate') || settings.navigation;
  // The start trigger goes to the carrier, as at the viewer's start.
  if (state.carrier) state.player.sendEvent(state.carrier.id, 'EEXECUTE_ANIMEND');
  useCamera(state.currentCamera);
  if (wanted === 'walk') setMode('walk');
  page.ready = true;
  status.hidden = true;
  requestAnimationFrame(loop);
}

// ---- Cameras and modes

function cameraNode() {
  const object = state.player.find(state.currentCamera);
  return object ? objectNode(object) : null;
}

function useCamera(id) {
  state.currentCamera = id;
  const node = cameraNode();
  const def = state.json.nodes[state.nodes.indexOf(node)];
  const perspective = def && Number.isInteger(def.camera) && state.json.cameras[def.camera].perspective;
  if (perspective) {
    camera.fov = THREE.MathUtils.radToDeg(perspective.yfov);
    camera.near = perspective.znear || kDefaultNear;
    camera.far = perspective.zfar || kDefaultFar;
  }
  // The scene's settings give the projection where it has them.
  const settings = state.sceneExtras.settings || {};
  if (Number(settings.fieldOfView) > 0) camera.fov = Number(settings.fieldOfView);
  if (Number(settings.farPlane) > 0) camera.far = Number(settings.farPlane);
  camera.updateProjectionMatrix();
  if (state.mode === 'walk') enterWalk();
}

// The next camera in store order after the current one, as F4 does.
function switchCamera() {
  const objects = state.objects;
  const current = objects.findIndex((o) => o.id === state.currentCamera);
  for (let step = 1; step <= objects.length; step++) {
    const object = objects[(current + step + objects.length) % objects.length];
    if (object.type !== 'camera' || object.id === state.currentCamera) continue;
    useCamera(object.id);
    return;
  }
}

function sceneLowest() {
  const box = new THREE.Box3().setFromObject(scene);
  return box.isEmpty() ? -100 : box.min.y;
}

function enterWalk() {
  const node = cameraNode();
  if (!node) return;
  if (!state.collidersReady) {
    state.collidersReady = true;
    state.colliders.addStatic(state.statics.source);
    for (const object of state.objects) if (object.type === 'visible') state.colliders.addDynamic(objectNode(object));
  }
  node.updateWorldMatrix(true, false);
  const eye = new THREE.Vector3().setFromMatrixPosition(node.matrixWorld);
  state.colliders.refresh();
  // As the viewer's walk mode measures: a scene with settings walks 1.4 m a
  // second in its own units, one without at the fly step's 6 units a
  // second; the eye from the settings, else the camera's height above the
  // floor, else 1.6 m.
  const settings = state.sceneExtras.settings || {};
  const metresPerUnit = Number(settings.metresPerUnit) > 0 ? Number(settings.metresPerUnit) : 1;
  let eyeHeight = Number(settings.eyeHeight) > 0 ? Number(settings.eyeHeight) : null;
  if (eyeHeight === null) {
    const floor = state.colliders.floorBelow(eye, 1000);
    eyeHeight = floor !== null && eye.y - floor > 0.001 ? eye.y - floor : 1.6 / metresPerUnit;
  }
  const step = state.sceneExtras.settings ? kWalkMetresPerSecond / metresPerUnit / kFramesPerSecond : kFlyStep;
  state.walker = new Walker({
    eyeHeight, step, lowest: sceneLowest() - 2 * eyeHeight, gravity: kGravityMetres / metresPerUnit / (kFramesPerSecond * kFramesPerSecond),
  });
  state.walker.enter(node.matrixWorld);
}

function setMode(mode) {
  state.mode = mode;
  if (mode === 'walk') enterWalk();
  else state.walker = null;
}

// ---- Input

const kToggleKeys = new Set(['F1', 'F4', 'KeyH', 'Tab', 'F10', 'Slash']);

window.addEventListener('keydown', (event) => {
  if (event.code.startsWith('F') || event.code === 'Tab' || event.code.startsWith('Arrow') || event.code === 'Space') event.preventDefault();
  if (!event.repeat && kToggleKeys.has(event.code)) state.toggles.push(event.code);
  if (!state.keys.has(event.code)) page.keyTimes[event.code] = { down: event.timeStamp, downStep: page.steps };
  state.keys.add(event.code);
});
window.addEventListener('keyup', (event) => {
  state.keys.delete(event.code);
  const times = page.keyTimes[event.code];
  if (times) Object.assign(times, { up: event.timeStamp, upStep: page.steps });
});
window.addEventListener('blur', () => state.keys.clear());
renderer.domElement.addEventListener('contextmenu', (event) => event.preventDefault());

renderer.domElement.addEventListener('mousedown', (event) => {
  if (!page.ready) return;
  if (event.button === 0) pick(event.clientX, event.clientY);
  if (event.button === 2 && renderer.domElement.requestPointerLock) {
    const request = renderer.domElement.requestPointerLock();
    if (request && request.catch) request.catch(() => {});
  }
});
window.addEventListener('mouseup', (event) => {
  if (event.button === 2 && document.pointerLockElement) document.exitPointerLock();
});
window.addEventListener('mousemove', (event) => {
  // Mouse look while the right button is held (relative motion under the
  // pointer lock, so that turning never stops at the window's edge).
  if ((event.buttons & 2) === 0) return;
  state.look[0] += event.movementX || 0;
  state.look[1] += event.movementY || 0;
});

// The object under the cursor gets the click trigger. Only the scene's
// visible objects are candidates, as in the viewer's pick image, which
// draws them alone.
const raycaster = new THREE.Raycaster();
function pick(x, y) {
  const rect = renderer.domElement.getBoundingClientRect();
  const ndc = new THREE.Vector2(((x - rect.left) / rect.width) * 2 - 1, -((y - rect.top) / rect.height) * 2 + 1);
  prepareCamera();
  raycaster.setFromCamera(ndc, camera);
  const candidates = state.objects.filter((o) => o.type === 'visible').map(objectNode);
  const hits = raycaster.intersectObjects(candidates, true);
  for (const hit of hits) {
    for (let node = hit.object; node; node = node.parent) {
      const zqs = node.userData && node.userData.zqs;
      if (zqs && typeof zqs.id === 'string' && zqs.type === 'visible') {
        state.player.sendEvent(zqs.id, 'EEXECUTE_LEFTCLICK');
        return zqs.id;
      }
    }
  }
  return null;
}
page.pick = pick;

// ---- The frame

function rideCarrier() {
  const carrier = state.carrier;
  const node = cameraNode();
  if (!carrier || !state.carrierBox || !node) return;
  if (carrier.animWS !== 1 && carrier.animWS !== 2) return;
  const carrierNode = objectNode(carrier);
  carrierNode.updateWorldMatrix(true, false);
  const box = carrierWorldBox(state.carrierBox.min, state.carrierBox.max, (p) =>
    new THREE.Vector3().fromArray(p).applyMatrix4(carrierNode.matrixWorld).toArray());
  const eye = state.walker ? state.walker.position.toArray() : worldPosition(node);
  if (!pointInBox(eye, box)) return;
  const move = carrier.lastMove;
  if (state.walker) {
    state.walker.position.add(new THREE.Vector3().fromArray(move));
  } else {
    const world = node.matrixWorld.clone();
    world.elements[12] += move[0];
    world.elements[13] += move[1];
    world.elements[14] += move[2];
    setWorldMatrix(node, world);
  }
}

// The camera's world matrix as a frame moves it (no new matrix a frame).
const scratchCamera = new THREE.Matrix4();

function navigate() {
  const node = cameraNode();
  if (!node) return;
  node.updateWorldMatrix(true, false);
  const world = scratchCamera.copy(node.matrixWorld);
  if (state.walker) {
    state.walker.frame(state.keys, state.look, state.colliders, kFramesPerSecond);
    state.walker.writeMatrix(world);
  } else {
    flyStep(world, state.keys, state.look);
  }
  state.look[0] = 0;
  state.look[1] = 0;
  setWorldMatrix(node, world);
}

function handleToggles() {
  for (const code of state.toggles) {
    if (code === 'F1') state.showOverlay = !state.showOverlay;
    if (code === 'F4') switchCamera();
    if (code === 'KeyH' && state.carrier) state.player.sendEvent(state.carrier.id, 'EEXECUTE_LEFTCLICK');
    if (code === 'Tab') setMode(state.mode === 'walk' ? 'fly' : 'walk');
    if (code === 'F10' || code === 'Slash') help.hidden = !help.hidden;
  }
  state.toggles.length = 0;
}

// One viewer frame: the camera moves, the animations step, the carrier
// carries the camera, then the toggle keys act.
function step() {
  navigate();
  state.player.updateAnimations();
  rideCarrier();
  if (state.walker) {
    // The ride moved the eye: the walker settles where it was carried to.
    state.walker.settle(state.colliders);
    const world = scratchCamera;
    state.walker.writeMatrix(world);
    setWorldMatrix(cameraNode(), world);
  }
  handleToggles();
  page.steps++;
}

const cameraPlace = { position: new THREE.Vector3(), rotation: new THREE.Quaternion(), scale: new THREE.Vector3() };
const kUnitScale = new THREE.Vector3(1, 1, 1);

function prepareCamera() {
  const node = cameraNode();
  if (!node) return;
  node.updateWorldMatrix(true, false);
  // The camera's place and axes without their lengths.
  const { position, rotation, scale } = cameraPlace;
  node.matrixWorld.decompose(position, rotation, scale);
  camera.matrixWorld.compose(position, rotation, kUnitScale);
  camera.matrixWorldInverse.copy(camera.matrixWorld).invert();
}

let fps = 0;
let fpsFrames = 0;
let fpsSince = 0;

function drawOverlay(now) {
  fpsFrames++;
  if (now - fpsSince >= 500) {
    fps = (fpsFrames * 1000) / (now - fpsSince);
    fpsFrames = 0;
    fpsSince = now;
  }
  if (overlay.hidden === state.showOverlay) overlay.hidden = !state.showOverlay;
  if (!state.showOverlay) return;
  const p = worldPosition(cameraNode());
  // Positions in the scene file's own axes (the export mirrors z).
  const mode = state.mode === 'walk' ? (state.walker && state.walker.noFloor ? 'walk (no floor)' : 'walk') : 'fly';
  const text = `FPS: ${fps.toFixed(1)} Pos: x: ${p[0].toFixed(2)} y: ${p[1].toFixed(2)} z: ${(-p[2]).toFixed(2)}  ${mode}  (? for keys)`;
  // The same text is not set again: each change costs the page a layout and
  // the compositor a repaint of the overlay.
  if (text !== overlay.textContent) overlay.textContent = text;
}

function render() {
  prepareCamera();
  state.statics.update(camera, state.octreeRange);
  renderer.render(scene, camera);
  page.frames++;
}

let last = null;
let owed = 0;
function loop(now) {
  if (last === null) last = now;
  owed = Math.min(owed + (now - last) / 1000, kMostCatchUp * kFrameSeconds);
  last = now;
  while (owed >= kFrameSeconds && !(page.steps >= kFrameLimit)) {
    step();
    owed -= kFrameSeconds;
  }
  drawOverlay(now);
  render();
  requestAnimationFrame(loop);
}

window.addEventListener('resize', () => {
  renderer.setSize(window.innerWidth, window.innerHeight);
  camera.aspect = window.innerWidth / window.innerHeight;
  camera.updateProjectionMatrix();
});

// ---- What tests and benchmarks ask of the page

page.camera = () => {
  const p = worldPosition(cameraNode());
  return { id: state.currentCamera, position: [p[0], p[1], -p[2]], mode: state.mode };
};
page.object = (id) => {
  const o = state.player && state.player.find(id);
  if (!o) return null;
  const p = worldPosition(objectNode(o));
  return { id: o.id, curFrame: o.curFrame, animWS: o.animWS, flags: o.flags, position: [p[0], p[1], -p[2]] };
};
function glName() {
  const gl = renderer.getContext();
  const debug = gl.getExtension('WEBGL_debug_renderer_info');
  return String(gl.getParameter(debug ? debug.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
}
// What the last picture cost: draw calls and triangles, the canvas's size
// in pixels, the static geometry's cells and those drawn; and the GL.
page.drawInfo = () => ({
  gl: glName(),
  calls: renderer.info.render.calls,
  triangles: renderer.info.render.triangles,
  width: renderer.domElement.width,
  height: renderer.domElement.height,
  pixelRatio: renderer.getPixelRatio(),
  cells: state.statics.cellCount,
  cellsShown: state.statics.cellsShown,
  programs: renderer.info.programs ? renderer.info.programs.length : 0,
});
// Draws count pictures back to back, each waited for (a one-pixel read
// that the GL answers only when the picture is finished), and gives the
// milliseconds of each (the play does not advance).
page.timeFrames = (count) => {
  const gl = renderer.getContext();
  const pixel = new Uint8Array(4);
  const times = [];
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    render();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    times.push(performance.now() - start);
  }
  return times;
};
// Draws a picture from each of poses, each waited for, and gives the
// milliseconds of each; a pose is a camera matrix of the scene file (16
// numbers, as the viewer's walk files hold them). The camera is put back
// where it was at the end.
page.timePoses = (poses) => {
  const gl = renderer.getContext();
  const pixel = new Uint8Array(4);
  const times = [];
  const node = cameraNode();
  node.updateWorldMatrix(true, false);
  const held = node.matrixWorld.clone();
  const world = new THREE.Matrix4();
  for (const pose of poses) {
    const start = performance.now();
    // The export's conversion: the file's row-vector, left-handed matrix
    // mirrored in z, its row 2 and column 2 negated but for their corner.
    for (let k = 0; k < 16; k++) world.elements[k] = (Math.floor(k / 4) === 2) !== (k % 4 === 2) ? -pose[k] : pose[k];
    setWorldMatrix(node, world);
    render();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    times.push(performance.now() - start);
  }
  setWorldMatrix(node, held);
  return times;
};
// Draws count pictures back to back and waits for the last one only, as
// the viewer's frames follow each other: the milliseconds a picture.
page.timeRun = (count) => {
  const gl = renderer.getContext();
  const pixel = new Uint8Array(4);
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  const start = performance.now();
  for (let i = 0; i < count; i++) render();
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  return (performance.now() - start) / count;
};

load().catch((error) => fail('The scene cannot be played: ' + (error && error.message ? error.message : error)));
