// What the core and the analyses receive from the GUI without ever touching a
// window: the callbacks it hands down (stop test, load progress, sort key)
// and the values it sets before it calls them. Each callback has a console
// default here, for runs without windows and for tests.
#pragma once

#include <cstdint>

// Called by an element after every computed point; true stops the run.
typedef bool (*bqStopTestFn)();
// Called while a file loads: (120, scene slot) after each scene is
// registered, then (121, 0) per element, (124, 0) per computation, (125, 0)
// per solar day and (126, 0) per surface type.
typedef void (*bqLoadProgressFn)(int kind, int index);

// A console run has no stop button: it never stops. (The console load
// progress is the file loader's own, bqConsoleLoadProgress, and the sort key
// of the computations list belongs to the computations, bqSortValueStr.)
bool bqConsoleStopTest();

// The sun of the shading view, filled by the GUI before the view is drawn.
struct _dir_soleil {
  float dir[3];         // towards the sun
  int32_t value;
  char label[256];      // "[day, local time, DayLight saving ON|OFF]", "Sun" at first
  unsigned char valid;  // 0 when the solar model gives no direction
};
extern _dir_soleil dirSoleil;

// Vertical scroll offset in pixels of a point element's results panel.
extern int point_results_dy;
