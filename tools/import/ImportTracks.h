// Keyframe tracks from sampled poses. The viewer never interpolates poses:
// each frame it applies to an object's matrix the share of its key's change
// (a turn about the object's own position, a move in the object's unit axes
// as they stand at the segment's start, a scale per axis), and a parent
// carries its children along by its moves but not by its turns. So the
// poses are sampled once per frame and every frame gets a key whose change
// leads exactly from one sampled world pose to the next, minus the move that
// the parent already gives the object.
#pragma once

#include "Core/ZQFiles/ZQSWriter.h"
#include "Math/ZQMath.h"

#include <vector>

// poses[k] is the object's world matrix at frame k (k = 0 .. n); parentMoves
// (empty when the object has no moving parent) the parent's world position at
// every frame. The result has a key at every frame 0 .. n; key 0 carries no
// change (the loaded matrix is the pose at frame 0).
std::vector<TZQSAnimKey> TrackKeys(const std::vector<TMatrix>& poses, const std::vector<TVector3>& parentPositions);
