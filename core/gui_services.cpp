/*
 * Holds the shading sun, the panel offset and the console stop test.
 */
#include "core/gui_services.h"

_dir_soleil dirSoleil = {{0.0f, 0.0f, 0.0f}, 0, "Sun", 0};
int point_results_dy = 0;

bool bqConsoleStopTest() { return false; }

