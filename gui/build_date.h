// The day the program was built, as "Mmm dd yyyy" (such as "Mar 05 2027").
// Its source is written by every build and changed only when the day has
// (cmake/BuildDate.cmake), so a build made on another day carries its day.
#pragma once

extern const char kBqBuildDate[];
