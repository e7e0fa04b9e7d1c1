// Event dispatch: the running of an object's events when a trigger happens
// to it. The records themselves are the core's (Core/EventRecords.h).
#pragma once

#include "Core/EventRecords.h"

#include <functional>

// Runs, in loading order, every event of the object (the scene's events for
// a null ID) whose trigger is trigger. 0 = processed; 1 = unknown object or
// a job stopped the processing.
int SendZQEvent(const char* objectID, const char* trigger);

// Test seam: while installed, the observer sees the object ID (null for the
// scene) and the trigger of every SendZQEvent call, in call order, before it
// dispatches. Pass an empty function to remove it.
using TTriggerObserver = std::function<void(const char* objectID, const char* trigger)>;
void SetTriggerObserver(TTriggerObserver observer);
