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
};
