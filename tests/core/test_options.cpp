#include <gtest/gtest.h>

#include <cstring>

#include "core/options.h"

namespace {

struct ScalarDefault {
  int index;
  const char* key;
  int type;
  float value;
};

// A sample from every kind of entry and every region of the table.
const ScalarDefault kScalarDefaults[] = {
    {kElementsOn, "kElementsOn", kOptInt, 1},
    {kGrilleOn, "kGrilleOn", kOptInt, 0},
    {kTexturesOn, "kTexturesOn", kOptInt, 1},
    {kDeltaAzimut, "kDeltaAzimut", kOptFloat, 3.0f},
    {kZoomFact, "kZoomFact", kOptFloat, 1.5f},
    {kPerspAngle, "kPerspAngle", kOptFloat, 70.0f},
    {kPasGrille, "kPasGrille", kOptFloat, 10.0f},
    {kLatitude, "kLatitude", kOptFloat, 51.0f},
    {kAltitude, "kAltitude", kOptFloat, 75.0f},
    {kAlbedoGlobal, "kAlbedoGlobal", kOptFloat, 0.3f},
    {kGMTOffset, "kGMTOffset", kOptInt, 1},
    {kErasTimeStep, "kErasTimeStep", kOptFloat, 0.05f},
    {kTriangMethod, "kTriangMethod", kOptInt, 1},
    {kGriddingXcells, "kGriddingXcells", kOptInt, 50},
    {kHourResHeight, "kHourResHeight", kOptInt, 50},
    {kProjChangeGain, "kProjChangeGain", kOptFloat, 0.2f},
    {kXRayTransparency, "kXRayTransparency", kOptFloat, 0.7f},
    {kResExportHeader, "kResExportHeader", kOptInt, 1},
    {kResExportSunshineTimeIntervals, "kResExportSunshineTimeIntervals", kOptInt, 1},
};

TEST(Options, ScalarDefaults) {
  optionsInit();
  for (const auto& c : kScalarDefaults) {
    SCOPED_TRACE(c.key);
    const bqOption& o = bqOptionsList[c.index];
    EXPECT_STREQ(o.name, c.key);
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(o.count, 1);
    if (c.type == kOptInt)
      EXPECT_EQ(o.ivalue, static_cast<int>(c.value));
    else
      EXPECT_FLOAT_EQ(o.fvalue, c.value);
  }
}

TEST(Options, EveryEntryIsNamedAndTyped) {
  optionsInit();
  for (int i = 0; i < kOptionsCount; ++i) {
    SCOPED_TRACE(i);
    const bqOption& o = bqOptionsList[i];
    EXPECT_EQ(strncmp(o.name, "k", 1), 0);
    EXPECT_GE(o.type, kOptInt);
    EXPECT_LE(o.type, kOptString);
    if (o.type == kOptFloatArray) {
      EXPECT_EQ(o.count, kOptionArraySize);
      EXPECT_NE(o.farray, nullptr);
    }
  }
}

TEST(Options, ColourDefaults) {
  optionsInit();
  struct {
    int index;
    float r, g, b, a;
  } const cases[] = {
      {kVcColorStart, 0.9f, 0.9f, 0.9f, 1.0f}, {kSkyColor, 0.2f, 0.2f, 0.7f, 1.0f},
      {kBorderColor, 0.1f, 0.1f, 0.1f, 1.0f},  {kTextColor, 0, 0, 0, 1.0f},
      {kHiliteColor, 0.85f, 0, 0, 1.0f},       {kUniformeColor, 0.8f, 0.8f, 0.5f, 1.0f},
      {kBgColor, 0.8f, 0.8f, 0.8f, 1.0f},      {kLegendBgColor, 0.7f, 0.7f, 0.7f, 1.0f},
      {kCourbesColorStart, 0, 0, 1.0f, 1.0f},  {kCourbesColorEnd, 1.0f, 0, 0, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(bqOptionsList[c.index].name);
    const float* v = bqOptionsList[c.index].farray;
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v[0], c.r);
    EXPECT_FLOAT_EQ(v[1], c.g);
    EXPECT_FLOAT_EQ(v[2], c.b);
    EXPECT_FLOAT_EQ(v[3], c.a);
  }
}

TEST(Options, StringOptionStartsEmptyAndKeepsACopy) {
  optionsInit();
  bqOption& o = bqOptionsList[kResExportClearSiteOrients];
  EXPECT_EQ(o.type, kOptString);
  EXPECT_EQ(o.svalue, nullptr);
  EXPECT_EQ(o.count, 0);

  char text[] = "N S E";
  bqSetOption(kResExportClearSiteOrients, static_cast<const char*>(text));
  text[0] = 'X';
  EXPECT_STREQ(o.svalue, "N S E");
  EXPECT_EQ(o.count, 5);

  bqSetOption(kResExportClearSiteOrients, "");
  EXPECT_EQ(o.svalue, nullptr);
  EXPECT_EQ(o.count, 0);
}

TEST(Options, SetScalarsAndArrays) {
  optionsInit();
  bqSetOption(kGrilleOn, true);
  EXPECT_EQ(bqOptionsList[kGrilleOn].ivalue, 1);
  bqSetOption(kGrilleOn, false);
  EXPECT_EQ(bqOptionsList[kGrilleOn].ivalue, 0);
  bqSetOption(kGriddingXcells, 12);
  EXPECT_EQ(bqOptionsList[kGriddingXcells].ivalue, 12);
  bqSetOption(kLatitude, 45.5f);
  EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 45.5f);

  const float colour[kOptionArraySize] = {0.1f, 0.2f, 0.3f, 0.4f, 5, 6, 7, 8};
  bqSetOption(kSkyColor, colour);
  for (int i = 0; i < kOptionArraySize; ++i) EXPECT_FLOAT_EQ(bqOptionsList[kSkyColor].farray[i], colour[i]);

  // A new start restores the defaults.
  optionsInit();
  EXPECT_FLOAT_EQ(bqOptionsList[kSkyColor].farray[2], 0.7f);
  EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 51.0f);
}

TEST(Options, UnnamedEntryIsNamedByItsIndex) {
  optionsInit();
  addOption(nullptr, 7, 3);
  EXPECT_STREQ(bqOptionsList[7].name, "7");
  addOption("", 12, 2.5f);
  EXPECT_STREQ(bqOptionsList[12].name, "12");
  optionsInit();
}

}  // namespace
