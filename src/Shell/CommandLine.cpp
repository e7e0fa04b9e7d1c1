/*
 * Turns the program's arguments into a TCommandLine and fills in the caller's TRunOptions.
 * ParseCommandLine walks the arguments once from left to right, splits each option into name and
 * value, then tests the combinations that exclude each other. The first error ends the walk
 * through Fail, and a help or version request ends it through Print; both build a fresh result, so
 * what was gathered in the old one is dropped. Values already written to the options stay there
 * even then, so a caller should look at the result before using them.
 */
#include "Shell/CommandLine.h"

#include "Core/Navigation/Navigation.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// One text made of adjacent literals, printed unchanged by --help. Nothing ties it to the parser:
// an option added or renamed in ParseCommandLine has to be edited here by hand as well.
const char kUsage[] =
    "Usage: nadro [SCENE] [OPTIONS]\n"
    "  or:  nadro --thumbnail SIZE SCENE OUT.png\n"
    "Shows the ZQS scene SCENE. Without one it shows nadro/nadro22h.zqs of the\n"
    "working directory, or else the installed demo scene.\n"
    "\n"
    "Options:\n"
    "  --frames N           end with exit code 0 once N frames have been drawn\n"
    "  --screenshot FILE.png\n"
    "                       write the last frame drawn as a PNG file\n"
    "  --headless           run without a display; message boxes go to standard error\n"
    "  --no-vsync           draw frames as fast as possible (on a display they are\n"
    "                       paced to its refresh, or to 60 a second)\n"
    "  --log FILE           write the log's entries to FILE as they happen\n"
    "  --stats              at the end, print frames, seconds and the camera's path\n"
    "  --timedemo FILE.txt|demo\n"
    "                       replay the walk in FILE.txt as fast as frames go and\n"
    "                       print frame times (frames, seconds, frames a second,\n"
    "                       min, median, 99th percentile, max); demo: the demo\n"
    "                       scene's own walk, from wherever nadro is started\n"
    "  --record FILE.txt    write this run's walk (keys and camera) to FILE.txt\n"
    "  --navigate fly|walk|orbit\n"
    "                       start every scene in that navigation mode (else the\n"
    "                       scene's own, else fly); Tab switches during the run\n"
    "  --thumbnail SIZE SCENE OUT.png\n"
    "                       draw SCENE's start view without a display, SIZE pixels\n"
    "                       on its longer side, into OUT.png, as file managers ask;\n"
    "                       a scene that cannot be drawn whole gives exit code 1\n"
    "                       and no file\n"
    "  --normals MODE       auto (the scene's own normals where its settings say it\n"
    "                       has them), file (the file's wherever they are of unit\n"
    "                       length), compute (smooth normals made at load) or off\n"
    "  --help               show this help and end\n"
    "  --version            show the version and end\n"
    "\n"
    "Navigation modes (Tab: the next one; the window's title names it):\n"
    "  fly                  the camera flies where it looks (the default)\n"
    "  walk                 gravity keeps the eye above the floor; steps are climbed,\n"
    "                       walls and closed doors stop it\n"
    "  orbit                the view turns about the scene's centre\n"
    "\n"
    "Keys in fly mode:\n"
    "  A, Up / Z, Down      forward / back (faster with left Ctrl)\n"
    "  Left, Right          turn (also keypad 4, 6)\n"
    "  keypad 8, 2          pitch the nose down, up\n"
    "  keypad 7, 9          roll\n"
    "  keypad 1, 3          step sideways left, right\n"
    "  keypad -, +          move up, down\n"
    "  R                    level the camera\n"
    "\n"
    "Keys in walk mode:\n"
    "  W, Up / S, Down      forward / back (Shift runs)\n"
    "  A, D                 step sideways left, right\n"
    "  Left, Right          turn; keypad 8, 2 look down, up\n"
    "  Q, E                 down, up where there is no floor\n"
    "\n"
    "Keys in orbit mode:\n"
    "  W / S                zoom in / out\n"
    "  A, D, Left, Right    turn about the centre; keypad 8, 2 tip over it\n"
    "  Q, E                 move the centre down, up\n"
    "\n"
    "Keys in every mode:\n"
    "  Tab                  next navigation mode\n"
    "  Home                 back to the start camera's pose\n"
    "  F                    frame the whole scene\n"
    "  F10                  help: the keys of the current mode on screen\n"
    "  H                    click the carrier (in the demo: the elevator)\n"
    "  L                    set the lights up again (narrow cones, wide lights, in turn)\n"
    "  F1                   overlay on and off\n"
    "  F2                   full screen and back; the scene is loaded again\n"
    "  F3                   octree view test off and on\n"
    "  F4                   next camera\n"
    "  F12                  save a screenshot (PNG, in the pictures folder)\n"
    "  Escape               end\n"
    "\n"
    "Mouse:\n"
    "  left button          click the object under the cursor\n"
    "  right button held    look around (orbit: turn about the centre); the pointer\n"
    "                       is captured, so turning never stops at the screen's edge\n"
    "  middle button held   orbit: pan the centre\n"
    "  double click         orbit: turn about the point under the cursor\n"
    "  wheel                step forward, back (orbit: zoom)\n"
    "  drop a .zqs file     load that scene in the window (as F2 loads one)\n"
    "\n"
    "Exit codes:\n"
    "  0                    ended by the user or the frame limit\n"
    "  1                    the scene could not be shown\n"
    "  2                    a bad command line\n";

// Wraps the message in the program name and the help hint, so callers pass only the middle part:
// "option --log needs a value" becomes "nadro: option --log needs a value (try --help)". Run is
// not set here, unlike in ParseCommandLine.
TCommandLine Fail(const std::string& text) {
  TCommandLine result;
  result.ExitCode = kExitUsage;
  result.Output = "nadro: " + text + " (try --help)\n";
  result.OutputIsError = true;
  return result;
}

// Sets nothing but the text, so the exit code and the error flag keep the defaults of
// TCommandLine.
TCommandLine Print(const std::string& text) {
  TCommandLine result;
  result.Output = text;
  return result;
}

// Reads a whole decimal number from 1 to INT_MAX and leaves count untouched on failure. It serves
// both --frames and the size of --thumbnail, which adds its own narrower range.
bool ParseFrameCount(const char* text, int& count) {
  // strtol would skip leading blanks and take a sign, so " 5" and "+5" have to be turned away
  // before it runs.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  // strtol sets errno on overflow but does not clear it on success; a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The end test refuses trailing text such as "12x". Where long is wider than int, the INT_MAX
  // test stops values that strtol accepts but the cast would not keep.
  if (errno != 0 || *end != '\0' || value < 1 || value > INT_MAX) return false;
  count = static_cast<int>(value);
  return true;
}

}  // namespace

// The paths stored in the options and the result point into argv and are not copied, so argv must
// outlive both. Except for the scene, an option given twice simply overwrites its earlier value.
TCommandLine ParseCommandLine(int argc, const char* const* argv, TRunOptions& options) {
  TCommandLine result;
  result.Run = true;
  bool sceneGiven = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-" and an empty argument count as scene names, not as options. After "--" everything
    // does, so a file called "-a.zqs" can be given as "-- -a.zqs".
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      if (sceneGiven) return Fail("only one scene can be given, got '" + argument + "'");
      options.ScenePath = argv[i];
      sceneGiven = true;
      result.SceneGiven = true;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" or "--name value".
    const size_t equals = argument.find('=');
    // With no '=' the position is npos and substr returns the whole argument.
    const std::string name = argument.substr(0, equals);
    // Names listed here consume the next argument when they have no '='. A new option with a value
    // must be added here too, or its branch below would get a null value.
    const bool takesValue =
        name == "--frames" || name == "--screenshot" || name == "--log" || name == "--timedemo" || name == "--record" ||
        name == "--thumbnail" || name == "--normals" || name == "--navigate";
    const char* value = nullptr;
    if (takesValue) {
      if (equals != std::string::npos) {
        // Only the first '=' splits: "--log=a=b" gives "a=b". "--log=" gives an empty string, not
        // null, so the branches below can read *value without a null test.
        value = argv[i] + equals + 1;
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like: in "--log --stats" the log file is
        // named "--stats". Advancing i keeps the loop from reading it again.
        value = argv[++i];
      } else {
        return Fail("option " + name + " needs a value");
      }
    } else if (equals != std::string::npos) {
      return Fail("option " + name + " takes no value");
    }
    if (name == "--thumbnail") {
      // Here i stands on the argument that held SIZE, and two more must follow. For "nadro
      // --thumbnail 256 a.zqs b.png" argc is 5 and i is 2, so 4 < 5 passes; without b.png, 4 >= 4
      // fails.
      if (i + 2 >= argc) return Fail("--thumbnail needs SIZE SCENE OUT.png");
      if (!ParseFrameCount(value, result.ThumbnailSize) || result.ThumbnailSize < kThumbnailSmallest ||
          result.ThumbnailSize > kThumbnailLargest) {
        return Fail("--thumbnail needs a size from " + std::to_string(kThumbnailSmallest) + " to " +
                    std::to_string(kThumbnailLargest) + " pixels, got '" + std::string(value) + "'");
      }
      if (sceneGiven) return Fail("--thumbnail names its own scene");
      // Marks the scene as given, so a plain scene argument after this one is refused just as one
      // before it is.
      options.ScenePath = result.ThumbnailScene = argv[++i];
      sceneGiven = true;
      result.SceneGiven = true;
      result.ThumbnailPath = argv[++i];
      if (*options.ScenePath == '\0' || *result.ThumbnailPath == '\0') return Fail("--thumbnail needs SIZE SCENE OUT.png");
    } else if (name == "--frames") {
      if (!ParseFrameCount(value, options.FrameLimit)) {
        return Fail("--frames needs a whole number of frames from 1 up, got '" + std::string(value) + "'");
      }
    } else if (name == "--screenshot") {
      if (*value == '\0') return Fail("--screenshot needs a file name");
      options.ScreenshotPath = value;
    } else if (name == "--log") {
      if (*value == '\0') return Fail("--log needs a file name");
      result.LogPath = value;
    } else if (name == "--timedemo") {
      if (*value == '\0') return Fail("--timedemo needs a walk file");
      result.TimedemoPath = value;
    } else if (name == "--record") {
      if (*value == '\0') return Fail("--record needs a file name");
      result.RecordPath = value;
    } else if (name == "--navigate") {
      // The mode is parsed only to check the word; the option keeps the text itself.
      TNavigationMode mode;
      if (!ParseNavigationMode(value, mode)) {
        return Fail("--navigate needs fly, walk or orbit, got '" + std::string(value) + "'");
      }
      options.Navigate = value;
    } else if (name == "--normals") {
      if (!ParseNormalsMode(value, options.Normals))
        return Fail("--normals needs auto, file, compute or off, got '" + std::string(value) + "'");
    } else if (name == "--headless") {
      result.Headless = true;
    } else if (name == "--no-vsync") {
      result.NoVsync = true;
    } else if (name == "--stats") {
      options.Stats = true;
    } else if (name == "--help" || name == "-h") {
      // Returns at once, so arguments after --help are not checked, while an error before it has
      // already been reported.
      return Print(kUsage);
    } else if (name == "--version") {
      return Print(std::string("nadro ") + NADRO_VERSION + "\n");
    } else {
      return Fail("unknown option '" + argument + "'");
    }
  }
  // Tested after the loop, so the order in which the options were given makes no difference.
  if (result.TimedemoPath != nullptr && result.RecordPath != nullptr)
    return Fail("--timedemo replays a walk and --record writes one: give one of them");
  // A size above 0 means --thumbnail was given, since ParseFrameCount accepts nothing below 1.
  // FrameLimit and ScreenshotPath are read from the caller's options, so values set there before
  // the call count as well.
  if (result.ThumbnailSize > 0 && (options.FrameLimit > 0 || options.ScreenshotPath != nullptr ||
                                   result.TimedemoPath != nullptr || result.RecordPath != nullptr))
    return Fail("--thumbnail draws one picture of its own: give it without --frames, --screenshot, --timedemo "
                "and --record");
  return result;
}
