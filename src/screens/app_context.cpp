/*
 * Reads the wall clock through the process clock seam.
 */
#include "screens/app_context.h"

#include "utils/clock.h"

QDateTime AppClock::now() const { return Clock::now(); }
