// The viewer's global objects, all in this one file so that they are built in
// a fixed order before the program starts and destroyed in the reverse order
// at exit. The ring of temporary strings comes last: it is the first to go,
// so nothing may make temporary strings during the other destructors.
#include "Diagnostics/Diagnostics.h"

TStrRing StrRing;
