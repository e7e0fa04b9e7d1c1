// The scene's behaviour as the viewer plays it: events that pair a trigger
// with a job, and frame-by-frame playback of the animations with their
// repeat modes. No drawing here: a track's pose at a frame is set through
// the object's applyFrame, so that this module runs in Node as well as in
// the page.
//
// Objects come in store order (the order of the scene file, which is the
// order in which the viewer steps them each frame). Each object:
//   id, numFrames, curFrame, animWS (1 forward, 2 backward, else stopped),
//   repeating (0 stop, 1 ping-pong, 2 wrap, 3 rewind, else go on counting),
//   animHold, flags, events [{trigger, job, target, ...}],
//   hasTrack: whether stepping moves it (a baked track of two keys or more),
//   applyFrame(frame): puts the object in its pose at frame and returns the
//     world displacement [x, y, z] of that change,
//   wrapTo(frame): the frame jumps to frame while the object keeps its pose
//     (the wrap repeat mode); later frames move on from that pose,
//   lastMove: the displacement of its last step.

// How deep triggers may send further triggers. The viewer has no bound and
// a chain that triggers itself at once (an end trigger that plays the
// ended animation again with no repeat) runs it out of stack; here the
// chain is cut there and the step is tried again in the next frame.
const kMostNestedEvents = 64;

export class ScenePlayer {
  constructor(objects, options = {}) {
    this.objects = objects;
    this.byId = new Map();
    for (const object of objects) if (!this.byId.has(object.id)) this.byId.set(object.id, object);
    this.depth = 0;
    // What happened, for the page's overlay and tests: [object id, trigger].
    this.onTrigger = options.onTrigger || null;
    this.onNote = options.onNote || null;
    this.cutChains = 0;
  }

  find(id) {
    return this.byId.get(id) || null;
  }

  // Runs, in loading order, every event of the object whose trigger is
  // trigger. 0 when processed; 1 when the object is unknown or a job asked
  // to stop the processing.
  sendEvent(objectId, trigger) {
    const object = this.find(objectId);
    if (object === null) return 1;
    if (this.depth >= kMostNestedEvents) {
      if (this.cutChains++ === 0 && this.onNote) this.onNote(`events of '${objectId}' trigger themselves without end: the chain is cut`);
      return 1;
    }
    if (this.onTrigger) this.onTrigger(objectId, trigger);
    this.depth++;
    try {
      for (const event of object.events) {
        if (event.trigger !== trigger) continue;
        if (this.executeEvent(event) === 1) return 1;
      }
    } finally {
      this.depth--;
    }
    return 0;
  }

  // 1 when the processing of further events stops, else 0.
  executeEvent(event) {
    const target = this.find(event.target);
    switch (event.job) {
      case 'EJOB_PLAYANIM':
        if (target) this.play(target);
        return 0;
      case 'EJOB_BACKPLAYANIM':
        if (target) this.backPlay(target);
        return 0;
      case 'EJOB_STOPANIM':
        if (target) this.stop(target);
        return 0;
      case 'EJOB_PLAYANIMREVERSED':
        if (!target) return 0;
        if (target.animWS === 1) this.backPlay(target);
        else if (target.animWS === 2) this.play(target);
        else if (target.curFrame > Math.trunc(target.numFrames / 2)) this.backPlay(target);
        else this.play(target);
        return 0;
      case 'EJOB_VISIBILITYON':
        if (target) target.flags &= ~1;
        return 0;
      case 'EJOB_VISIBILITYOFF':
        if (target) target.flags |= 1;
        return 0;
      case 'EJOB_TOGGLEVISIBILITY':
        if (target) target.flags ^= 1;
        return 0;
      case 'EJOB_LOADSCENE':
        return 1;
      default:
        return 0;
    }
  }

  // One frame of motion: the frame moves on by step, the pose follows.
  move(object, step) {
    object.curFrame += step;
    if (!object.hasTrack) return;
    object.lastMove = object.applyFrame(object.curFrame);
  }

  // One forward play step; 1 when a trigger's processing stopped (nothing
  // moved), else 0.
  play(object) {
    object.animWS = 1;
    if (object.curFrame >= object.numFrames) {
      if (this.sendEvent(object.id, 'EEXECUTE_ANIMPLAYED') !== 0) return 1;
      if (this.sendEvent(object.id, 'EEXECUTE_ANIMEND') !== 0) return 1;
      switch (object.repeating) {
        case 0:
          object.animWS = 0;
          return 0;
        case 1:
          object.curFrame = object.numFrames;
          this.backPlay(object);
          return 0;
        case 2:
          object.curFrame = 0;
          if (object.hasTrack) object.wrapTo(0);
          break;
        case 3:
          this.stepInto(object, 0);
          return 0;
        default:
          break;
      }
    }
    if (object.curFrame === 0) {
      if (this.sendEvent(object.id, 'EEXECUTE_ANIMPLAY') !== 0) return 1;
      if (this.sendEvent(object.id, 'EEXECUTE_ANIMSTART') !== 0) return 1;
    }
    this.move(object, +1);
    return 0;
  }

  backPlay(object) {
    object.animWS = 2;
    if (object.curFrame <= 0) {
      if (this.sendEvent(object.id, 'EEXECUTE_ANIMBACKPLAYED') !== 0) return 1;
      if (this.sendEvent(object.id, 'EEXECUTE_ANIMEND') !== 0) return 1;
      switch (object.repeating) {
        case 0:
          object.animWS = 0;
          return 0;
        case 1:
          object.curFrame = 0;
          this.play(object);
          return 0;
        case 2:
          object.curFrame = object.numFrames;
          if (object.hasTrack) object.wrapTo(object.numFrames);
          break;
        case 3:
          this.stepInto(object, object.numFrames);
          return 0;
        default:
          break;
      }
    }
    if (object.curFrame === object.numFrames) {
      if (this.sendEvent(object.id, 'EEXECUTE_ANIMBACKPLAY') !== 0) return 1;
      if (this.sendEvent(object.id, 'EEXECUTE_ANIMSTART') !== 0) return 1;
    }
    this.move(object, -1);
    return 0;
  }

  stop(object) {
    object.animWS = 0;
    return 0;
  }

  // Steps the object to frame, one frame at a time, with no triggers; 1 when
  // frame lies beyond the end (nothing done).
  stepInto(object, frame) {
    if (object.numFrames < frame) return 1;
    // The pose of a frame is known directly, but the frame count is walked
    // as the viewer walks it, so that a track's last displacement is the
    // one of its last frame.
    while (object.curFrame < frame) this.move(object, +1);
    while (object.curFrame > frame) this.move(object, -1);
    return 0;
  }

  // Advances every playing object by one frame, in store order; the count
  // is read anew each time, and the state again after a forward step.
  updateAnimations() {
    for (let i = 0; i < this.objects.length; i++) {
      const object = this.objects[i];
      if (object.animHold) continue;
      if (object.animWS === 1 && this.play(object) === 1) return 1;
      if (object.animWS === 2 && this.backPlay(object) === 1) return 1;
    }
    return 0;
  }
}

// The carrier's world box from its local box's two corners moved by its
// matrix (the viewer transforms only these two), each axis put in order.
export function carrierWorldBox(localMin, localMax, transformPoint) {
  const a = transformPoint(localMax);
  const b = transformPoint(localMin);
  const max = [...a];
  const min = [...b];
  for (let k = 0; k < 3; k++) {
    if (max[k] < min[k]) {
      const t = max[k];
      max[k] = min[k];
      min[k] = t;
    }
  }
  return { min, max };
}

// Points on a face, or up to 0.00001 outside it, are inside.
export function pointInBox(p, box) {
  for (let k = 0; k < 3; k++) {
    if (!(p[k] - box.min[k] > -0.00001)) return false;
    if (!(p[k] - box.max[k] < 0.00001)) return false;
  }
  return true;
}

// The behaviour objects of an exported scene: one per node that stands for
// a scene object, in node order (the export writes them in store order).
// nodes is the glTF JSON's node list; hasTrackOf(nodeIndex) tells which ones
// carry a baked track.
export function objectsFromNodes(nodes, hasTrackOf) {
  const objects = [];
  nodes.forEach((node, index) => {
    const zqs = node.extras && node.extras.zqs;
    if (!zqs || typeof zqs.id !== 'string' || zqs.type === 'octree') return;
    const animation = zqs.animation || {};
    const whole = (value) => (Number.isInteger(value) ? value : 0);
    objects.push({
      id: zqs.id,
      node: index,
      type: zqs.type,
      numFrames: whole(animation.numFrames),
      curFrame: whole(animation.curFrame),
      animWS: whole(animation.animWS),
      repeating: whole(animation.repeating),
      animHold: 0,
      flags: whole(zqs.flags),
      events: Array.isArray(zqs.events)
        ? zqs.events.filter((e) => e && typeof e.trigger === 'string' && typeof e.job === 'string')
        : [],
      hasTrack: hasTrackOf(index),
      applyFrame: () => [0, 0, 0],
      wrapTo: () => {},
      lastMove: [0, 0, 0],
    });
  });
  return objects;
}
