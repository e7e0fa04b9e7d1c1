// The sub-commands of the zqs tool. Each takes the arguments after its name
// and returns the process exit code.
#pragma once

#include <string>
#include <vector>

using TArguments = std::vector<std::string>;

// zqs info [--json] [--full] SCENE: loads SCENE as the viewer's start-up does
// and prints the scene registry. 0 no message shown, 1 some message, 2 the
// file cannot be opened (or bad arguments).
int RunInfo(const TArguments& arguments);
// zqs demo DIR: writes the bundled demo scene to DIR/nadro/nadro22h.zqs with
// its textures. 0 written, 1 a file could not be written, 2 bad arguments.
int RunDemo(const TArguments& arguments);
// zqs export SCENE -o OUT.gltf|OUT.glb|OUT.obj [--fps N]: loads SCENE as
// zqs info does and writes it as glTF 2.0 or OBJ. 0 written, 1 written from
// a scene that loaded with messages, 2 not written (bad arguments, no scene,
// an output that cannot be written; no partial file stays).
int RunExport(const TArguments& arguments);
