// Camera navigation in the exported scene's frame (glTF: right-handed, Y up;
// a camera node looks along its -Z with +Y up, +X to the right of the
// picture).
//
// Fly mode is the viewer's own: fixed steps per frame for each key that is
// down, along and about the camera's own axes. Walk mode keeps the eye at a
// height above the floor, turns about the world's up axis, and moves a
// capsule that slides along the static geometry and the colliding objects.
import * as THREE from 'three';
import { Capsule } from 'three/examples/jsm/math/Capsule.js';

export const kFlyStep = 0.1;      // units a frame
export const kFlyFastStep = 1.5;  // with left Ctrl
export const kTurnStep = 0.04;    // radians a frame
export const kLookPerPixel = 0.004;

// The fly-mode keys, in the order in which the viewer applies them.
// move: [right, up, forward] steps along the camera's axes; turn: [axis,
// angle] about the camera's right, up or viewing axis, in the viewer's
// sense (positive yaw turns right, positive pitch noses down, positive roll
// turns X towards Y).
const kFlyRows = [
  { keys: ['KeyA', 'ArrowUp'], forward: +1, fast: true },
  { keys: ['KeyZ', 'ArrowDown'], forward: -1, fast: true },
  { keys: ['Numpad1'], right: -1 },
  { keys: ['Numpad3'], right: +1 },
  { keys: ['NumpadAdd'], up: -1 },
  { keys: ['NumpadSubtract'], up: +1 },
  { keys: ['Numpad6', 'ArrowRight'], yaw: +1 },
  { keys: ['Numpad4', 'ArrowLeft'], yaw: -1 },
  { keys: ['Numpad2'], pitch: -1 },
  { keys: ['Numpad8'], pitch: +1 },
  { keys: ['Numpad7'], roll: +1 },
  { keys: ['Numpad9'], roll: -1 },
];

const _axis = new THREE.Vector3();
const _q = new THREE.Quaternion();
const _m = new THREE.Matrix4();

function column(matrix, index, out) {
  return out.fromArray(matrix.elements, index * 4);
}

// Turns the matrix's three axes about axis (world), keeping its position.
function turnAxes(matrix, axis, angle) {
  if (!(axis.lengthSq() > 0)) return;
  _q.setFromAxisAngle(_axis.copy(axis).normalize(), angle);
  _m.makeRotationFromQuaternion(_q);
  const e = matrix.elements;
  const position = [e[12], e[13], e[14]];
  matrix.premultiply(_m);
  e[12] = position[0];
  e[13] = position[1];
  e[14] = position[2];
}

function translate(matrix, v, amount) {
  const e = matrix.elements;
  e[12] += v.x * amount;
  e[13] += v.y * amount;
  e[14] += v.z * amount;
}

// One fly-mode frame on the camera's world matrix; keys is the set of codes
// down, look the mouse look's pixels [x, y] of this frame.
const _right = new THREE.Vector3();
const _up = new THREE.Vector3();
const _back = new THREE.Vector3();

export function flyStep(matrix, keys, look) {
  const right = _right;
  const up = _up;
  const back = _back;
  for (const row of kFlyRows) {
    if (!row.keys.some((k) => keys.has(k))) continue;
    column(matrix, 0, right);
    column(matrix, 1, up);
    column(matrix, 2, back);
    if (row.forward) translate(matrix, back, -row.forward * (row.fast && keys.has('ControlLeft') ? kFlyFastStep : kFlyStep));
    if (row.right) translate(matrix, right, row.right * kFlyStep);
    if (row.up) translate(matrix, up, row.up * kFlyStep);
    // Right-handed turns: turning right is a negative angle about up,
    // nosing down a negative one about right, X towards Y a negative one
    // about the viewing direction (-back).
    if (row.yaw) turnAxes(matrix, up, -row.yaw * kTurnStep);
    if (row.pitch) turnAxes(matrix, right, -row.pitch * kTurnStep);
    if (row.roll) turnAxes(matrix, back.negate(), -row.roll * kTurnStep);
  }
  if (look[0] !== 0) turnAxes(matrix, column(matrix, 1, up), -look[0] * kLookPerPixel);
  if (look[1] !== 0) turnAxes(matrix, column(matrix, 0, right), -look[1] * kLookPerPixel);
}

// ---- Walk mode

const kWalkTurnPerSecond = Math.PI / 2;
const kRunFactor = 3;
const kMostPitch = (85 * Math.PI) / 180;
// The normal's upward part above which a surface is floor, not wall.
const kWalkableNormalY = Math.SQRT1_2;

// What walk mode collides with: the static geometry's octree, and the
// colliding objects, each with an octree of its triangles in its pose of
// this frame (remade when the object moved). An object that moves out of
// the walker's reach (a fan turning under the ceiling) has its octree
// remade only when a query reaches its box again, not every frame.
export class Colliders {
  constructor(OctreeClass) {
    this.Octree = OctreeClass;
    this.statics = [];
    this.dynamic = [];  // {object3d, octree, box, pose, stale}
  }

  addStatic(group) {
    this.statics.push(new this.Octree().fromGraphNode(group));
  }

  addDynamic(object3d) {
    this.dynamic.push({ object3d, octree: null, box: new THREE.Box3(), pose: null, stale: true });
  }

  // Remakes the octree of every object whose world matrix changed and
  // whose box meets reach (every one without reach); the others' octrees
  // wait for a query that meets their box.
  refresh(reach = null) {
    for (const entry of this.dynamic) {
      entry.object3d.updateWorldMatrix(true, true);
      const world = entry.object3d.matrixWorld;
      if (entry.pose !== null && entry.pose.equals(world)) continue;
      if (entry.pose === null) entry.pose = new THREE.Matrix4();
      entry.pose.copy(world);
      entry.box.setFromObject(entry.object3d);
      entry.stale = true;
      if (!reach || entry.box.intersectsBox(reach)) this.remake(entry);
    }
  }

  remake(entry) {
    entry.octree = new this.Octree().fromGraphNode(entry.object3d);
    entry.stale = false;
  }

  * octrees(bounds) {
    yield* this.statics;
    for (const entry of this.dynamic) {
      if (bounds && !entry.box.intersectsBox(bounds)) continue;
      if (entry.stale) this.remake(entry);
      yield entry.octree;
    }
  }

  // Pushes the capsule sideways out of the walls it overlaps; true when it
  // touched one. Surfaces one can stand on (facing up more than 45 degrees)
  // do not push: the floor is found by the ray below. The pass runs again
  // while it moved the capsule, a few times at most (corners).
  resolve(capsule) {
    let touched = false;
    for (let pass = 0; pass < 4; pass++) {
      const bounds = new THREE.Box3(capsule.start.clone(), capsule.end.clone()).expandByScalar(capsule.radius);
      let moved = false;
      for (const octree of this.octrees(bounds)) {
        const triangles = [];
        octree.getCapsuleTriangles(capsule, triangles);
        for (const triangle of triangles) {
          const hit = octree.triangleCapsuleIntersect(capsule, triangle);
          if (!hit || !(Math.abs(hit.normal.y) < kWalkableNormalY)) continue;
          const sideways = new THREE.Vector3(hit.normal.x, 0, hit.normal.z);
          const length = sideways.length();
          if (!(length > 1e-6) || !(hit.depth > 0)) continue;
          capsule.translate(sideways.multiplyScalar(hit.depth / length / length));
          moved = true;
        }
      }
      touched = touched || moved;
      if (!moved) break;
    }
    return touched;
  }

  // Height of the nearest surface below point (within depth); null for none.
  floorBelow(point, depth) {
    const ray = new THREE.Ray(point.clone(), new THREE.Vector3(0, -1, 0));
    const bounds = new THREE.Box3(point.clone().setY(point.y - depth), point.clone()).expandByScalar(0.01);
    let best = null;
    for (const octree of this.octrees(bounds)) {
      const hit = octree.rayIntersect(ray);
      if (hit && hit.distance <= depth && (best === null || hit.distance < best)) best = hit.distance;
    }
    return best === null ? null : point.y - best;
  }
}

export class Walker {
  // eyeHeight in scene units; step in units a frame; lowest: how far the
  // feet may fall when there is no floor;
  // gravity: units a frame, a frame.
  constructor({ eyeHeight, step, lowest, gravity }) {
    this.gravity = gravity;
    this.eyeHeight = eyeHeight;
    this.radius = eyeHeight / 4;
    this.stepHeight = eyeHeight / 3;
    this.step = step;
    this.lowest = lowest;
    this.yaw = 0;
    this.pitch = 0;
    this.position = new THREE.Vector3();  // of the eye
    this.fall = 0;  // units a frame, downwards
    this.noFloor = false;
  }

  // Takes the camera's place and looks the way it looks, levelled.
  enter(matrix) {
    const e = matrix.elements;
    this.position.set(e[12], e[13], e[14]);
    const forward = new THREE.Vector3(-e[8], -e[9], -e[10]).normalize();
    this.yaw = Math.atan2(-forward.x, -forward.z);
    this.pitch = Math.max(-kMostPitch, Math.min(kMostPitch, Math.asin(Math.max(-1, Math.min(1, forward.y)))));
    this.fall = 0;
  }

  // The camera's world matrix for the walker's place and view.
  writeMatrix(matrix) {
    const q = new THREE.Quaternion().setFromEuler(new THREE.Euler(this.pitch, this.yaw, 0, 'YXZ'));
    matrix.compose(this.position, q, new THREE.Vector3(1, 1, 1));
  }

  capsuleAt(eye) {
    // From above the highest step to the eye: what is lower is stepped on.
    const feet = eye.y - this.eyeHeight;
    const bottom = Math.min(feet + this.stepHeight + this.radius, eye.y);
    return new Capsule(new THREE.Vector3(eye.x, bottom, eye.z), new THREE.Vector3(eye.x, eye.y, eye.z), this.radius);
  }

  // One frame: turns, moves, collides and settles on the floor. keys: codes
  // down; look: mouse pixels [x, y]; colliders: a Colliders.
  frame(keys, look, colliders, framesPerSecond) {
    const turn = kWalkTurnPerSecond / framesPerSecond;
    if (keys.has('ArrowLeft')) this.yaw += turn;
    if (keys.has('ArrowRight')) this.yaw -= turn;
    this.yaw -= look[0] * kLookPerPixel;
    this.pitch = Math.max(-kMostPitch, Math.min(kMostPitch, this.pitch - look[1] * kLookPerPixel));

    const forward = new THREE.Vector3(-Math.sin(this.yaw), 0, -Math.cos(this.yaw));
    const right = new THREE.Vector3(Math.cos(this.yaw), 0, -Math.sin(this.yaw));
    const wish = new THREE.Vector3();
    if (keys.has('KeyW') || keys.has('ArrowUp')) wish.add(forward);
    if (keys.has('KeyS') || keys.has('ArrowDown')) wish.sub(forward);
    if (keys.has('KeyD')) wish.add(right);
    if (keys.has('KeyA')) wish.sub(right);
    if (wish.lengthSq() > 0) wish.normalize().multiplyScalar(this.step * (keys.has('ShiftLeft') || keys.has('ShiftRight') ? kRunFactor : 1));
    this.moveBy(wish, colliders);
  }

  // Moves horizontally by move in pieces of at most half the radius (so
  // that no wall is passed in one piece), then settles on the floor.
  moveBy(move, colliders) {
    colliders.refresh(this.reach(move));
    const pieces = Math.max(1, Math.ceil(move.length() / (this.radius / 2)));
    const piece = move.clone().divideScalar(pieces);
    for (let i = 0; i < pieces || i === 0; i++) {
      const capsule = this.capsuleAt(this.position.clone().add(i < pieces ? piece : new THREE.Vector3()));
      colliders.resolve(capsule);
      this.position.x = capsule.end.x;
      this.position.z = capsule.end.z;
    }
    this.settle(colliders);
  }

  // Where this frame's queries can go: the capsule's column along move, and
  // down as far as settle looks for a floor.
  reach(move) {
    const sideways = move.length() + this.radius;
    const feet = this.position.y - this.eyeHeight;
    return new THREE.Box3(
      new THREE.Vector3(this.position.x - sideways, feet - this.stepHeight - this.eyeHeight * 50, this.position.z - sideways),
      new THREE.Vector3(this.position.x + sideways, this.position.y + this.radius, this.position.z + sideways),
    ).expandByScalar(0.01);
  }

  settle(colliders) {
    const feet = this.position.y - this.eyeHeight;
    const probe = this.position.clone().setY(feet + this.stepHeight);
    const floor = colliders.floorBelow(probe, this.stepHeight + this.eyeHeight * 50);
    this.noFloor = floor === null;
    const gravity = this.gravity;
    if (floor !== null && feet - floor <= this.stepHeight && this.fall === 0) {
      // On the ground: steps up and down are followed at once.
      this.position.y = floor + this.eyeHeight;
      return;
    }
    this.fall += gravity;
    let newFeet = feet - this.fall;
    if (floor !== null && newFeet <= floor) {
      newFeet = floor;
      this.fall = 0;
    }
    if (floor === null && newFeet < this.lowest) {
      newFeet = this.lowest;
      this.fall = 0;
    }
    this.position.y = newFeet + this.eyeHeight;
  }
}
