// The static geometry drawn as the viewer draws its octree: the triangles
// are sorted into cells, and each frame the cells in view and within the
// draw range are gathered into one list of triangles per material, drawn in
// one call. A software rasteriser pays for every call, so that a few long
// calls of the cells in view cost far less than one call a cell.
import * as THREE from 'three';

// One material's triangles, cell after cell: cell k's corners are
// sorted[start[k] .. start[k] + count[k]). What a frame draws is copied into
// the mesh's index, and only when the cells in view changed.
class Batch {
  constructor(mesh, cellSize, world) {
    const geometry = mesh.geometry;
    const position = geometry.attributes.position;
    const index = geometry.index.array;
    const toWorld = world;
    const cells = new Map();
    const v = new THREE.Vector3();
    for (let t = 0; t + 2 < index.length; t += 3) {
      let x = 0, y = 0, z = 0;
      for (let k = 0; k < 3; k++) {
        v.fromBufferAttribute(position, index[t + k]).applyMatrix4(toWorld);
        x += v.x; y += v.y; z += v.z;
      }
      const key = `${Math.floor(x / 3 / cellSize)},${Math.floor(y / 3 / cellSize)},${Math.floor(z / 3 / cellSize)}`;
      let cell = cells.get(key);
      if (!cell) cells.set(key, (cell = { corners: [], box: new THREE.Box3() }));
      for (let k = 0; k < 3; k++) {
        cell.corners.push(index[t + k]);
        cell.box.expandByPoint(v.fromBufferAttribute(position, index[t + k]).applyMatrix4(toWorld));
      }
    }
    const list = [...cells.values()];
    const total = list.reduce((sum, cell) => sum + cell.corners.length, 0);
    const Indices = position.count > 65535 ? Uint32Array : Uint16Array;
    this.sorted = new Indices(total);
    this.start = new Uint32Array(list.length);
    this.count = new Uint32Array(list.length);
    this.boxes = list.map((cell) => cell.box);  // in the world's frame
    let at = 0;
    list.forEach((cell, k) => {
      this.start[k] = at;
      this.count[k] = cell.corners.length;
      this.sorted.set(cell.corners, at);
      at += cell.corners.length;
    });
    this.shown = new Uint8Array(list.length);
    this.changed = true;

    const drawn = new THREE.BufferGeometry();
    for (const name of Object.keys(geometry.attributes)) drawn.setAttribute(name, geometry.attributes[name]);
    this.index = new THREE.BufferAttribute(new Indices(total), 1);
    this.index.setUsage(THREE.DynamicDrawUsage);
    drawn.setIndex(this.index);
    drawn.boundingBox = geometry.boundingBox ? geometry.boundingBox.clone() : null;
    if (!drawn.boundingBox) drawn.computeBoundingBox();
    drawn.boundingSphere = drawn.boundingBox.getBoundingSphere(new THREE.Sphere());
    drawn.setDrawRange(0, 0);
    this.mesh = new THREE.Mesh(drawn, mesh.material);
    this.mesh.name = mesh.name;
    // Its cells are culled here, against their own boxes.
    this.mesh.frustumCulled = false;
    this.mesh.matrixAutoUpdate = false;
    this.mesh.matrix.copy(mesh.matrix);
    this.mesh.userData = mesh.userData;
  }

  // Marks the cells in the frustum; when that changed, gathers them.
  update(frustum) {
    let changed = this.changed;
    for (let k = 0; k < this.boxes.length; k++) {
      const shown = frustum.intersectsBox(this.boxes[k]) ? 1 : 0;
      if (shown !== this.shown[k]) {
        this.shown[k] = shown;
        changed = true;
      }
    }
    if (!changed) return;
    this.changed = false;
    const out = this.index.array;
    let at = 0;
    for (let k = 0; k < this.boxes.length; k++) {
      if (this.shown[k] === 0) continue;
      out.set(this.sorted.subarray(this.start[k], this.start[k] + this.count[k]), at);
      at += this.count[k];
    }
    this.mesh.geometry.setDrawRange(0, at);
    this.index.clearUpdateRanges();
    if (at > 0) {
      this.index.addUpdateRange(0, at);
      this.index.needsUpdate = true;
    }
  }

  cellsShown() {
    let n = 0;
    for (let k = 0; k < this.shown.length; k++) n += this.shown[k];
    return n;
  }
}

export class StaticBatches {
  constructor() {
    this.batches = [];
    // What collides: the meshes as they were loaded, whole, in the world's
    // frame, kept out of the drawn scene.
    this.source = new THREE.Group();
    this.cullCamera = new THREE.PerspectiveCamera();
    this.frustum = new THREE.Frustum();
    this.matrix = new THREE.Matrix4();
  }

  // Takes the indexed meshes below root (the static geometry, which never
  // moves) into batches with cells of cellSize.
  add(root, cellSize) {
    const meshes = [];
    root.updateWorldMatrix(true, true);
    root.traverse((object) => {
      if (object.isMesh && object.geometry.index) meshes.push(object);
    });
    for (const mesh of meshes) {
      const kept = new THREE.Mesh(mesh.geometry, mesh.material);
      kept.matrixAutoUpdate = false;
      kept.matrix.copy(mesh.matrixWorld);
      this.source.add(kept);
      const batch = new Batch(mesh, cellSize, mesh.matrixWorld);
      mesh.parent.add(batch.mesh);
      mesh.parent.remove(mesh);
      this.batches.push(batch);
    }
  }

  // The cells within camera's view and no deeper than range along its
  // viewing axis (the viewer's draw range), camera's world matrices being
  // up to date.
  update(camera, range) {
    const cull = this.cullCamera;
    const far = Math.min(camera.far, range);
    if (cull.fov !== camera.fov || cull.aspect !== camera.aspect || cull.near !== camera.near || cull.far !== far) {
      cull.fov = camera.fov;
      cull.aspect = camera.aspect;
      cull.near = camera.near;
      cull.far = far;
      cull.updateProjectionMatrix();
    }
    this.frustum.setFromProjectionMatrix(this.matrix.multiplyMatrices(cull.projectionMatrix, camera.matrixWorldInverse));
    for (const batch of this.batches) batch.update(this.frustum);
  }

  get cellCount() {
    return this.batches.reduce((sum, batch) => sum + batch.boxes.length, 0);
  }

  get cellsShown() {
    return this.batches.reduce((sum, batch) => sum + batch.cellsShown(), 0);
  }
}
