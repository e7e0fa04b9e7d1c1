// `zqs demo DIR`: writes the bundled demo scene to DIR/nadro/nadro22h.zqs
// with its textures, and prints what it wrote.
#pragma once

// args are the command's own arguments (after "demo"). Returns the exit
// code: 0 written, 1 a file could not be written, 2 wrong usage.
int DemoCommand(int argc, const char* const* args);
