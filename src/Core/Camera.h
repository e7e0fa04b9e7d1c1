// Navigation of the current camera.
#pragma once

#include "Core/NavigationInput.h"

// Moves and turns the current camera by fixed steps for each navigation key
// down in input, then turns and pitches it by the mouse look; does nothing
// when CurrentCamera names no object.
void NavigateCamera(const TNavigationInput& input);
