// Dialogs of the program tested in the test's own process: a started core
// (options, registries, locale texts, surface types) on a private copy of the
// application tree, messages recorded instead of shown, and the dialogs'
// real windows on the test's private X server.
#pragma once

#include "tests/toolkit/widget_fixture.h"

#include <cstdio>
#include <string>

#include "core/bq.h"
#include "gui/proj_view.h"
#include "tests/gui/program_windows.h"
#include "tests/support/recording_bq.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_files.h"

namespace bq_test {

class CoreDialogTest : public daz_test::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_TRUE(copyAppTree(tmp.path()));
    daz_set_app_dir(tmp.path().c_str());
    daz_set_annexes_dir((tmp.path() + "Annexes/").c_str());
    snprintf(bq().tempDir, sizeof bq().tempDir, "%sbq_temp/", tmp.path().c_str());
    bq().init();
    // The analyses manager a test of another fixture built lists registries
    // of its own: a dialog of these tests that refreshes it (an element
    // made) must find it listing these.
    pointListsAtRegistries();
  }
  void TearDown() override {
    // The dialogs' lists read the registries: hidden before they go.
    hideAllWindows();
    bq().stop();
    pointListsAtRegistries();
    // The copied tree goes with the test: the built one serves again.
    daz_set_app_dir(appTree().c_str());
    daz_set_annexes_dir((appTree() + "Annexes/").c_str());
  }

  RecordingBQ& bq() { return guard.bq; }
  // The recorded messages of one kind.
  int count(const std::string& kind) const {
    int n = 0;
    for (const auto& m : guard.bq.messages) n += m.kind == kind;
    return n;
  }

  // The program's windows as these tests find them alone: none. A main
  // window built by a test of another fixture (bqElementDialog shows it) is
  // kept aside with its view and given back after; its lists must not be
  // drawn from the registries this core makes and deletes.
  MainWindowAside aside;
  TempDir tmp;
  RecordingBQGuard guard;
};

}  // namespace bq_test
