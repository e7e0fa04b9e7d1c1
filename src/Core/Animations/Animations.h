// Keyframe tracks of relative keys, the single-frame step and playback.
#pragma once

#include "Core/MOOMS.h"
#include "Math/ZQMath.h"

class TSceneObject;

class TAnimKey : public TMOOMSObject {
 public:
  TAnimKey();
  TMOOMSObject* Clone() const override { return new TAnimKey(*this); }
  TMatrix Delta;      // change over the segment ending at this key
  TMatrix Unused;     // neither loaded nor read
  float MatColors[17] = {};
  TMatrix MatrixB;
  TMatrix MatrixC;
  float Params[4] = {};
  char MatName[256] = {};
  int32_t Frame = -1;
};

extern TAnimKey AnimKeyPrototype;
// Rebuilds the key prototype as it was at start (tests).
void ResetAnimKeyPrototype();

TAnimKey* GetKey(TSceneObject& object, int i);
int GetClosestPreviousKey(TSceneObject& object, int frame);
int GetClosestNextKey(TSceneObject& object, int frame);
int IsKey(TSceneObject& object, int frame);
// One frame forward (+1) or backward (-1).
void Anim_Move(TSceneObject& object, int step);

int Anim_Play(TSceneObject& object);
int Anim_BackPlay(TSceneObject& object);
int Anim_Stop(TSceneObject& object);
int Anim_StepInto(TSceneObject& object, int frame);
// Advances every playing object of the store by one frame.
int UpdateAnimations(TMOOMS3& objects);

// Where playback sends the triggers it raises (EEXECUTE_ANIMPLAY,
// EEXECUTE_ANIMEND, ...): the object's ID and the trigger; non-zero means
// that the dispatch was stopped. The program installs the event dispatch,
// SendZQEvent, before anything runs; without a sink the triggers reach
// nothing.
using TAnimationTriggerSink = int (*)(const char* objectID, const char* trigger);
void SetAnimationTriggerSink(TAnimationTriggerSink sink);
