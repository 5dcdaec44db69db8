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
#include "tests/support/recording_bq.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_files.h"

namespace bq_test {

class CoreDialogTest : public daz_test::WidgetTest {
 protected:
  void SetUp() override {
    // The program's view as these tests find it alone: none. A main window
    // built by a test of another fixture keeps its own, given back after.
    savedView = mainProjView;
    mainProjView = nullptr;
    WidgetTest::SetUp();
    ASSERT_TRUE(copyAppTree(tmp.path()));
    daz_set_app_dir(tmp.path().c_str());
    daz_set_annexes_dir((tmp.path() + "Annexes/").c_str());
    snprintf(bq().tempDir, sizeof bq().tempDir, "%sbq_temp/", tmp.path().c_str());
    bq().init();
  }
  void TearDown() override {
    bq().stop();
    mainProjView = savedView;
  }

  RecordingBQ& bq() { return guard.bq; }
  // The recorded messages of one kind.
  int count(const std::string& kind) const {
    int n = 0;
    for (const auto& m : guard.bq.messages) n += m.kind == kind;
    return n;
  }

  TempDir tmp;
  RecordingBQGuard guard;
  ProjView* savedView = nullptr;
};

}  // namespace bq_test
