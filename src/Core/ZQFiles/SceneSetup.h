// The steps under a scene load, and the one way back to the start state.
//
// Consumers that load scenes (the viewer's start-up, the zqs tool, the fuzz
// targets, the benchmarks, the tests) go through LoadScene (LoadScene.h),
// which prepares each load with PrepareSceneLoad and, when asked, first puts
// the globals back with ResetGlobalState, so that a load behaves the same
// wherever it runs and a fuzz crash replays exactly. Test support resets
// with ResetGlobalState directly where no load follows.
#pragma once

// Buckets of the scene's event list (the registry's stand in Application.h).
constexpr int kSceneEventBuckets = 32;

// What the start-up does right before its load: App's stores emptied with
// their bucket counts, the octree reset and linked to App, the trigger and
// job tables built and the scene's event list emptied.
void PrepareSceneLoad();

// Puts every global of the scene side and the rooms below it back to its
// start state: the scene loader, the registry and octree, the event records
// and trigger observer, the prototypes, the ID generator, the platform layer
// (windows, contexts, input, clock, faults), the texture file set, the log
// and the string ring.
// The shell's own state has its own reset (ResetShellState), called first.
void ResetGlobalState();
