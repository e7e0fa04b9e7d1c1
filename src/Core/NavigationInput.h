// What the user asks of the camera in one frame, already translated from
// the devices by the shell: which navigation keys are down and how far the
// mouse moved with the look button held. Camera navigation reads only this.
#pragma once

struct TNavigationInput {
  bool Forward = false;     // A or the up arrow
  bool Back = false;        // Z or the down arrow
  bool SlideLeft = false;   // keypad 1
  bool SlideRight = false;  // keypad 3
  bool Lower = false;       // keypad +
  bool Raise = false;       // keypad -
  bool TurnRight = false;   // keypad 6 or the right arrow
  bool TurnLeft = false;    // keypad 4 or the left arrow
  bool NoseUp = false;      // keypad 2
  bool NoseDown = false;    // keypad 8
  bool RollLeft = false;    // keypad 7
  bool RollRight = false;   // keypad 9
  bool Fast = false;        // left Ctrl: the long walking step
  // Mouse look: pixels the cursor moved since the last frame while the
  // right button was held (right and down positive).
  int LookX = 0;
  int LookY = 0;

  // Walk and orbit modes: W or the up arrow, S or the down arrow, A and D
  // sideways, Q down and E up where gravity is off, Shift runs; the turn
  // keys above turn.
  bool WalkForward = false;
  bool WalkBack = false;
  bool StrafeLeft = false;
  bool StrafeRight = false;
  bool Descend = false;
  bool Ascend = false;
  bool Run = false;
  // Every mode: notches the wheel rolled since the last frame (away from
  // the user positive), and pixels moved with the middle button held.
  int Wheel = 0;
  int PanX = 0;
  int PanY = 0;
  // Pressed in this frame, once per press: Tab (the next mode), Home (the
  // start camera's pose), F (frame the whole scene), R (level the camera).
  bool NextMode = false;
  bool GoHome = false;
  bool FrameScene = false;
  bool LevelCamera = false;
};
