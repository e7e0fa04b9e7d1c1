// Walk mode against a small room built in code: a floor, a wall ahead and
// steps, run through three.js's octree as the page runs it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { Octree } from 'three/examples/jsm/math/Octree.js';
import { Colliders, Walker, flyStep } from '../src/navigation.js';

const kEye = 1.5;  // radius 0.375, steps up to 0.5

function box(min, max) {
  const size = new THREE.Vector3().subVectors(new THREE.Vector3(...max), new THREE.Vector3(...min));
  const mesh = new THREE.Mesh(new THREE.BoxGeometry(size.x, size.y, size.z));
  mesh.position.set((min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2);
  return mesh;
}

// A floor at y 0 from z 5 to z -20, a step of height at z -3 to -6, a wall
// at z -10.
function room(step) {
  const group = new THREE.Group();
  group.add(box([-5, -1, -20], [5, 0, 5]));
  if (step > 0) group.add(box([-5, 0, -6], [5, step, -3]));
  group.add(box([-5, 0, -11], [5, 4, -10]));
  const colliders = new Colliders(Octree);
  colliders.addStatic(group);
  return colliders;
}

function walkerAt(z, colliders) {
  const walker = new Walker({ eyeHeight: kEye, step: 0.1, lowest: -10, gravity: 9.81 / 3600 });
  // Looking along -z.
  walker.enter(new THREE.Matrix4().makeTranslation(0, kEye, z));
  walker.settle(colliders);
  return walker;
}

test('walking forward: the step climbed or blocking by its height, the wall stopping at the radius', () => {
  // [step height, where the walk ends (z), the eye's height at the end]
  const cases = [[0, -10 + kEye / 4, kEye], [0.4, -10 + kEye / 4, kEye], [0.7, -3 + kEye / 4, kEye]];
  for (const [step, endZ, endY] of cases) {
    const colliders = room(step);
    const walker = walkerAt(0, colliders);
    let highest = 0;
    for (let frame = 0; frame < 200; frame++) {
      walker.frame(new Set(['KeyW']), [0, 0], colliders, 60);
      if (walker.position.z < -3.2 && walker.position.z > -5.8) highest = Math.max(highest, walker.position.y);
    }
    assert.ok(Math.abs(walker.position.z - endZ) < 0.05, `step ${step}: ended at z ${walker.position.z}`);
    assert.ok(Math.abs(walker.position.y - endY) < 0.01, `step ${step}: eye at ${walker.position.y}`);
    if (step > 0 && step < kEye / 3) assert.ok(Math.abs(highest - (kEye + step)) < 0.01, `step ${step}: on it at ${highest}`);
  }
});

test('gravity brings the eye down to its height, and stops at the limit with no floor', () => {
  const colliders = room(0);
  const walker = walkerAt(0, colliders);
  walker.position.y = 6;
  for (let frame = 0; frame < 120; frame++) walker.frame(new Set(), [0, 0], colliders, 60);
  assert.ok(Math.abs(walker.position.y - kEye) < 1e-6);
  // Off the floor's end, there is nothing below.
  walker.position.z = 30;
  for (let frame = 0; frame < 600; frame++) walker.frame(new Set(), [0, 0], colliders, 60);
  assert.equal(walker.noFloor, true);
  assert.ok(Math.abs(walker.position.y - (-10 + kEye)) < 1e-6);
});

test('fly mode: a turn right keeps the place, moves the view towards +x, and the walk follows the view', () => {
  const matrix = new THREE.Matrix4();
  for (let frame = 0; frame < 40; frame++) flyStep(matrix, new Set(['ArrowRight']), [0, 0]);
  const e = matrix.elements;
  assert.deepEqual([e[12], e[13], e[14]], [0, 0, 0]);
  const forward = new THREE.Vector3(-e[8], -e[9], -e[10]);
  assert.ok(Math.abs(Math.atan2(forward.x, -forward.z) - 1.6) < 1e-5);
  flyStep(matrix, new Set(['ArrowUp']), [0, 0]);
  assert.ok(Math.abs(Math.hypot(e[12], e[14]) - 0.1) < 1e-6 && e[12] > 0);
});

test('a moving object out of reach is not remade each frame; one in reach stops the walk where it stands now', () => {
  let made = 0;
  class CountingOctree extends Octree {
    fromGraphNode(group) {
      made++;
      return super.fromGraphNode(group);
    }
  }
  const colliders = new Colliders(CountingOctree);
  colliders.addStatic(box([-5, -1, -20], [5, 0, 5]));
  // A fan under a ceiling far above, turning every frame, and a wall that
  // moves towards the walker.
  const fan = box([-1, 30, -1], [1, 30.2, 1]);
  const wall = box([-5, 0, -11], [5, 4, -10]);
  colliders.addDynamic(fan);
  colliders.addDynamic(wall);
  const walker = walkerAt(0, colliders);
  made = 0;
  for (let frame = 0; frame < 60; frame++) {
    fan.rotation.y += 0.1;
    if (frame === 30) wall.position.z += 5;  // now from z -6 to -5
    walker.frame(new Set(['KeyW']), [0, 0], colliders, 60);
  }
  for (let frame = 0; frame < 100; frame++) walker.frame(new Set(['KeyW']), [0, 0], colliders, 60);
  assert.ok(Math.abs(walker.position.z - (-5 + kEye / 4)) < 0.05, `ended at z ${walker.position.z}`);
  // The wall's move once; the fan's never.
  assert.equal(made, 1);
});
