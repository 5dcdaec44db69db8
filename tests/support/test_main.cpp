// The tests' entry point. When ctest hands a test one of the X displays that
// scripts/test.sh started (a "display" resource), the test talks to that display
// only, so tests running side by side never share windows, focus or grabs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analyses/layer_ops.h"

namespace {

// ctest writes the allocation as "id:<display number>,slots:1"; the id "env"
// keeps the display of the environment.
void useAllocatedDisplay() {
  const char* groups = getenv("CTEST_RESOURCE_GROUP_COUNT");
  if (!groups || atoi(groups) < 1) return;
  const char* alloc = getenv("CTEST_RESOURCE_GROUP_0_DISPLAY");
  if (!alloc || strncmp(alloc, "id:", 3) != 0) return;
  if (alloc[3] < '0' || alloc[3] > '9') return;
  int number = atoi(alloc + 3);
  char display[32];
  snprintf(display, sizeof display, ":%d", number);
  setenv("DISPLAY", display, 1);
}

}  // namespace

int main(int argc, char** argv) {
  useAllocatedDisplay();
  // What the program's start-up does first: the layers below the analyses
  // learn the analyses' operations (registry, element and chart drawing).
  analysesInstallOps();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
