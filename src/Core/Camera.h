// Keyboard navigation of the current camera.
#pragma once

// Moves and turns the current camera by fixed steps for each navigation key
// down in this frame's KeyboardState; does nothing when CurrentCamera names
// no object.
void NavigateCamera();
