// The static geometry's batches against a strip of floor built in code: one
// quad a unit along z, from z 4 behind the camera to z -20 ahead of it,
// under a group that stands 100 units along x.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { StaticBatches } from '../src/staticbatches.js';

const kOffset = 100;

// Quad k spans z from 4 - k to 3 - k, x from 0.5 to 1.5, at y 0.
function strip() {
  const positions = [];
  const indices = [];
  for (let k = 0; k < 24; k++) {
    const z0 = 4 - k, z1 = 3 - k;
    positions.push(0.5, 0, z0, 1.5, 0, z0, 1.5, 0, z1, 0.5, 0, z1);
    const v = 4 * k;
    indices.push(v, v + 1, v + 2, v, v + 2, v + 3);
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
  geometry.setIndex(indices);
  const group = new THREE.Group();
  group.position.x = kOffset;
  group.add(new THREE.Mesh(geometry, new THREE.MeshBasicMaterial()));
  const statics = new StaticBatches();
  statics.add(group, 2);
  return { group, statics };
}

// A camera 1 unit above the strip's middle line at z, looking along -z (or,
// with down, from 50 units above, straight down), a right angle wide: the
// floor shows from 1 unit ahead.
function cameraAt(z, down = false) {
  const camera = new THREE.PerspectiveCamera(90, 1, 0.1, 1000);
  camera.position.set(kOffset + 1, down ? 50 : 1, z);
  if (down) camera.lookAt(kOffset + 1, 0, z);
  camera.updateMatrixWorld();
  return camera;
}

// The quads whose triangles the batch draws, in order, each triangle once.
function drawnTriangles(statics) {
  const [batch] = statics.batches;
  const { geometry } = batch.mesh;
  const position = geometry.attributes.position;
  const index = geometry.index.array;
  const quads = [];
  for (let i = geometry.drawRange.start; i < geometry.drawRange.start + geometry.drawRange.count; i += 3) {
    let z = 0;
    for (let k = 0; k < 3; k++) z += position.getZ(index[i + k]) / 3;
    quads.push(Math.floor(4 - z));
  }
  return quads.sort((a, b) => a - b);
}

test('the cells in view and no deeper than the range are drawn, each triangle once', () => {
  // [camera z, looking down, range, the quads drawn (two triangles each)]
  const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
  const cases = [
    // Ahead of the camera to depth 5: the cells of quads 4-5, 6-7, 8-9
    // (z 0 to -6); those behind and beyond are not.
    [0, false, 5, range(4, 9)],
    // The same range from further on.
    [-10, false, 5, range(14, 19)],
    // Everything within a far range from above: all of it, nothing twice.
    [-8, true, 100, range(0, 23)],
    // Nothing ahead at the end of the strip.
    [-21, false, 5, []],
  ];
  for (const [z, down, depth, quads] of cases) {
    const { statics } = strip();
    statics.update(cameraAt(z, down), depth);
    const wanted = quads.flatMap((q) => [q, q]);
    assert.deepEqual(drawnTriangles(statics), wanted, `camera at z ${z}, range ${depth}`);
  }
});

test('the index is written again only when the cells in view change', () => {
  const { statics } = strip();
  const index = statics.batches[0].mesh.geometry.index;
  statics.update(cameraAt(0), 5);
  const written = index.version;
  statics.update(cameraAt(0), 5);
  statics.update(cameraAt(-0.2), 5);  // the same cells
  assert.equal(index.version, written);
  // From z -3.5 the floor shows from z -4.5 to the range's end at -8.5.
  statics.update(cameraAt(-3.5), 5);
  assert.ok(index.version > written);
  assert.deepEqual(drawnTriangles(statics), [8, 9, 10, 11, 12, 13].flatMap((q) => [q, q]));
});

test('the batch takes the loaded mesh\'s place; collisions keep the whole mesh in the world\'s frame', () => {
  const { group, statics } = strip();
  assert.equal(group.children.length, 1);
  assert.equal(group.children[0], statics.batches[0].mesh);
  const [kept] = statics.source.children;
  assert.equal(kept.geometry.index.count, 24 * 6);
  statics.source.updateWorldMatrix(true, true);
  const corner = new THREE.Vector3().fromBufferAttribute(kept.geometry.attributes.position, 0).applyMatrix4(kept.matrixWorld);
  assert.deepEqual(corner.toArray(), [kOffset + 0.5, 0, 4]);
  assert.equal(statics.cellCount, 12);
});
