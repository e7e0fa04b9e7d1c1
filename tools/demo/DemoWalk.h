// The demo's recorded walk: a tour through every room of the demo building
// at walking speed, for `nadro --timedemo nadro/demo-walk.txt`.
#pragma once

#include "Shell/Walk.h"

#include <vector>

namespace Demo {

// The tour's frames, the same on every call.
std::vector<TWalkFrame> DemoWalk();

}  // namespace Demo
