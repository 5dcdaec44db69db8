// Shared set-up of the solar access and comfort tests: the computation
// set-up of calcul_test_util.h, the options of a direct, diffuse and hourly
// computation, a cloudless month table (restored after each test) and helpers
// that select solar days and place a scene at a latitude.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "analyses/meteo.h"
#include "analyses/solar_access.h"
#include "analyses/solar_day.h"
#include "calcul_test_util.h"

namespace solar_test {

// Day numbers used by the tests.
constexpr int kJune15 = 166;
constexpr int kJune21 = 172;
constexpr int kMarch21 = 80;

class SolarTest : public calc_test::CalculTest {
 protected:
  void SetUp() override {
    calc_test::CalculTest::SetUp();
    memcpy(savedMonths, data_mois, sizeof savedMonths);
    // No clouds: the sun shines whenever it is up and unobstructed.
    for (auto& m : data_mois) m.valeurs[kMoisNebulosite] = 0;
    bqSetOption(kErasDirect, 1);
    bqSetOption(kErasDiffused, 1);
    bqSetOption(kErasReflected, 0);
    bqSetOption(kErasHoursDetail, 1);
    bqSetOption(kErasSunshineTimeIntervals, 0);
    bqSetOption(kIsotropicSky, 1);
    bqSetOption(kUseMeteoFile, 0);
    bqSetOption(kErasTimeStep, 0.05f);
  }
  void TearDown() override {
    memcpy(data_mois, savedMonths, sizeof savedMonths);
    erasClean();
    calc_test::CalculTest::TearDown();
  }

  static void selectDays(const std::vector<int>& numbers) {
    for (int n : numbers) {
      Glyphe* g = bqAddGlyphe(kGlypheJourSol, "day", reinterpret_cast<void*>(static_cast<intptr_t>(n)));
      ASSERT_NE(g, nullptr);
      g->selected = 1;
    }
  }
  Groupe* siteScene(const char* file, float latitude) {
    Groupe* g = scene(file);
    memset(&g->site, 0, sizeof g->site);
    g->site.latitude = latitude;
    return g;
  }
  static SolarAccess* sa() { return static_cast<SolarAccess*>(analysis(kSolarAccess)); }

  // Computes one point with the analysis facing `normal`.
  void computeAt(SolarAccess* s, Groupe* g, std::vector<float> point, const float* normal) {
    normalKept[0] = normal[0];
    normalKept[1] = normal[1];
    normalKept[2] = normal[2];
    s->groupe = g;
    s->orientation = normalKept;
    s->onChangeOrientation();
    s->computeOnePoint(point.data());
  }

  static float sum24(const float* block) {
    float s = 0;
    for (int h = 0; h < 24; h++) s += block[h];
    return s;
  }

  float normalKept[3] = {0, 0, 1};
  _data_mois savedMonths[12];
};

}  // namespace solar_test
