// The navigation modes of the current camera and the keys every mode shares.
//
// Fly: the keys and steps per frame of the first-person camera (NavigateCamera),
// and the default. Walk: gravity, steps and collision (TWalker). Orbit: the
// view turns about a centre, the wheel zooms towards it, the middle button
// pans it. Tab cycles the modes; Home returns to the start camera's pose;
// F frames the whole scene; R levels the camera.
#pragma once

#include "Core/Navigation/Walking.h"
#include "Core/NavigationInput.h"

#include <string>
#include <vector>

enum class TNavigationMode { Fly, Walk, Orbit };

// "fly", "walk", "orbit"; and back (false for any other text).
const char* NavigationModeName(TNavigationMode mode);
bool ParseNavigationMode(const std::string& text, TNavigationMode& mode);

// Chooses the mode a scene starts in: the command line's when given, else
// the one the scene's settings name, else fly.
void StartNavigation(const TNavigationMode* commandLine);
// Forgets the start poses and the mode's state (a new scene, tests); the
// mode stays.
void ResetNavigation();
TNavigationMode CurrentNavigationMode();
void SetNavigationMode(TNavigationMode mode);

// One frame of navigation of the current camera, seconds after the last;
// nothing when there is no current camera.
void NavigateScene(const TNavigationInput& input, float seconds);

// Orbit mode: the centre moves to the first surface (static geometry or a
// visible object) on the line of sight from near to far, the camera keeping
// its place and turning to it. False, and nothing changes, when the line
// meets nothing or the mode is not orbit.
bool OrbitAboutPointOnLine(const glm::vec3& nearPoint, const glm::vec3& farPoint);

// The mode as the window shows it: "fly", "walk", "walk - no floor",
// "orbit".
std::string NavigationStatus();
// The lines of the help overlay (F10) for a mode: its keys and buttons.
std::vector<std::string> NavigationHelp(TNavigationMode mode);

// The walk of the current camera (tests, the benchmark).
const TWalker& CurrentWalker();
// The orbit's centre (tests).
glm::vec3 OrbitCentre();
