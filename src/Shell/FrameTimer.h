// The seconds clock of the frame cycle and the frame-rate counter.
#pragma once

enum class TimerCommand : int { Restart = 0, Resume = 1, Pause = 2, Step = 3, Now = 4, Clock = 5, Delta = 6 };

// Restart, Resume, Pause and Step give 0; Now the absolute time in seconds;
// Clock the running time since Restart less the pauses; Delta the time since
// the previous Delta (or Restart, Resume, Pause). A pause time, while one is
// held, stands in for the clock in every command but Resume and Now. Uses
// the high-resolution counter, or the millisecond ticks when there is none.
// A command outside 0..6 gives -1.
double FrameTimer(TimerCommand command);

// Counts a frame and, once more than a second has passed since the last
// measurement, sets FramesPerSecond to the frames per second since then.
// Always 0.
int UpdateFrameRate();

// Forgets the clock source and all timer and frame-rate state (tests).
void ResetFrameTimer();
