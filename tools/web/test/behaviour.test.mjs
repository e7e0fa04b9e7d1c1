// The page's playback and events against the viewer's rules, without a
// browser: objects whose pose is their frame number.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ScenePlayer, carrierWorldBox, pointInBox } from '../src/behaviour.js';

function object(id, fields = {}) {
  const o = {
    id, numFrames: 10, curFrame: 0, animWS: 0, repeating: 0, animHold: 0, flags: 0, events: [], hasTrack: true,
    lastMove: [0, 0, 0], pose: 0, ...fields,
  };
  // A track of 0.2 units a frame along x between frames 0 and numFrames,
  // moving on from where a wrap left it.
  const at = (frame) => Math.max(0, Math.min(o.numFrames, frame)) * 0.2;
  let anchor = 0, from = 0;
  o.applyFrame = (frame) => {
    const before = o.pose;
    o.pose = anchor + at(frame) - at(from);
    return [o.pose - before, 0, 0];
  };
  o.wrapTo = (frame) => {
    anchor = o.pose;
    from = frame;
  };
  return o;
}

function playerOf(objects) {
  const sent = [];
  const player = new ScenePlayer(objects, { onTrigger: (id, trigger) => sent.push(`${id}:${trigger.replace('EEXECUTE_', '')}`) });
  return { player, sent };
}

test('repeat modes at the end of forward play', () => {
  // [repeating, frame after the eleventh update, play state, triggers of that update]
  const cases = [
    [0, 10, 0, ['a:ANIMPLAYED', 'a:ANIMEND']],
    [1, 8, 2, ['a:ANIMPLAYED', 'a:ANIMEND', 'a:ANIMBACKPLAY', 'a:ANIMSTART']],
    [2, 1, 1, ['a:ANIMPLAYED', 'a:ANIMEND', 'a:ANIMPLAY', 'a:ANIMSTART']],
    [3, 0, 1, ['a:ANIMPLAYED', 'a:ANIMEND']],
    [7, 11, 1, ['a:ANIMPLAYED', 'a:ANIMEND']],
  ];
  for (const [repeating, frame, animWS, triggers] of cases) {
    const a = object('a', { animWS: 1, repeating });
    const { player, sent } = playerOf([a]);
    for (let i = 0; i < 10; i++) player.updateAnimations();
    assert.equal(a.curFrame, 10, `repeating ${repeating}`);
    assert.deepEqual(sent.splice(0), ['a:ANIMPLAY', 'a:ANIMSTART'], `repeating ${repeating}: start`);
    player.updateAnimations();
    assert.deepEqual([a.curFrame, a.animWS, sent], [frame, animWS, triggers], `repeating ${repeating}`);
  }
});

test('a rewind walks the pose back; a wrap keeps it', () => {
  const rewound = object('a', { animWS: 1, repeating: 3, curFrame: 10, pose: 2 });
  const wrapped = object('b', { animWS: 1, repeating: 2, curFrame: 10, pose: 2 });
  const { player } = playerOf([rewound, wrapped]);
  player.updateAnimations();
  assert.equal(rewound.pose, 0);
  assert.equal(wrapped.curFrame, 1);
  assert.ok(Math.abs(wrapped.pose - 2.2) < 1e-9, `wrapped to ${wrapped.pose}`);
});

test('jobs: reverse by state and frame, stop, visibility, load scene ends the list', () => {
  // [state, frame, play state after EJOB_PLAYANIMREVERSED]
  for (const [animWS, curFrame, expected] of [[0, 5, 1], [0, 6, 2], [1, 3, 2], [2, 3, 1]]) {
    const door = object('door', { animWS, curFrame, events: [{ trigger: 'EEXECUTE_LEFTCLICK', job: 'EJOB_PLAYANIMREVERSED', target: 'door' }] });
    const { player } = playerOf([door]);
    assert.equal(player.sendEvent('door', 'EEXECUTE_LEFTCLICK'), 0);
    assert.equal(door.animWS, expected, `state ${animWS} at frame ${curFrame}`);
  }
  const lamp = object('lamp');
  const button = object('button', {
    events: [
      { trigger: 'EEXECUTE_LEFTCLICK', job: 'EJOB_TOGGLEVISIBILITY', target: 'lamp' },
      { trigger: 'EEXECUTE_LEFTCLICK', job: 'EJOB_LOADSCENE', target: '' },
      { trigger: 'EEXECUTE_LEFTCLICK', job: 'EJOB_VISIBILITYOFF', target: 'lamp' },
      { trigger: 'eexecute_leftclick', job: 'EJOB_PLAYANIM', target: 'lamp' },
    ],
  });
  const { player } = playerOf([lamp, button]);
  assert.equal(player.sendEvent('button', 'EEXECUTE_LEFTCLICK'), 1);
  assert.deepEqual([lamp.flags, lamp.animWS], [1, 0]);
  assert.equal(player.sendEvent('nobody', 'EEXECUTE_LEFTCLICK'), 1);
});

test('an end trigger starts the next animation: a chain', () => {
  const fan = object('fan', { repeating: 2 });
  const banner = object('banner', { numFrames: 4, events: [{ trigger: 'EEXECUTE_ANIMEND', job: 'EJOB_PLAYANIM', target: 'fan' }] });
  const { player } = playerOf([banner, fan]);
  player.play(banner);
  for (let i = 0; i < 4; i++) player.updateAnimations();
  assert.deepEqual([banner.curFrame, banner.animWS, fan.animWS], [4, 0, 1]);
});

test('a chain that triggers itself without end is cut, and nothing overflows', () => {
  const a = object('a', { numFrames: 0, events: [{ trigger: 'EEXECUTE_ANIMEND', job: 'EJOB_PLAYANIM', target: 'a' }] });
  const notes = [];
  const player = new ScenePlayer([a], { onNote: (text) => notes.push(text) });
  assert.equal(player.play(a), 0);
  assert.deepEqual([notes.length, a.animWS], [1, 0]);
});

test('the carrier box: two corners, axes put in order, faces inside', () => {
  const mirrorX = (p) => [-p[0] + 5, p[1], p[2]];
  const box = carrierWorldBox([-1, 0, -1], [1, 2, 1], mirrorX);
  assert.deepEqual(box, { min: [4, 0, -1], max: [6, 2, 1] });
  // [point, inside]
  for (const [p, inside] of [[[5, 2, 0], true], [[5, 2.001, 0], false], [[4 - 0.000005, 1, 0], true], [[5, 1, 1.01], false]])
    assert.equal(pointInBox(p, box), inside, JSON.stringify(p));
});
