// Thermal comfort results: the record of a point, the header block it shares
// with the solar access, reads, export, titles and the point panel.
#include <FL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "analyses/calcul.h"
#include "analyses/comfort.h"
#include "analyses/element.h"
#include "analyses/solar_access.h"
#include "analyses/solar_day.h"
#include "core/bq.h"
#include "core/options.h"
#include "model/registry.h"
#include "toolkit/daz_text.h"

namespace {

// Treats any non-zero ivalue as on, so it suits options that hold a plain yes or no.
bool option(int index) { return bqOptionsList[index].ivalue != 0; }

// Finds the solar access through the registry by its analysis key. The result is null when none is
// registered or its entry has no data. The entry points below look it up again each time instead
// of relying on the pointer left in calculator, so each one has to test for null.
SolarAccess* registeredSolarAccess() {
  Glyphe* g = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kSolarAccess)));
  return g && g->data ? static_cast<SolarAccess*>(g->data) : nullptr;
}

// Months count from 1 and the table from 0: July (7) gives entry 6. A month outside 1..12 falls
// back to the first entry, which keeps the index inside the table.
const _data_mois& monthOf(const jourSolaire& day) {
  return data_mois[day.mois >= 1 && day.mois <= 12 ? day.mois - 1 : 0];
}

// Length of one point's record, 120 floats per used day: 3 days make 360 floats, or 1440 bytes
// with 4-byte floats. The test keeps a negative day count from turning into a huge unsigned size.
size_t recordFloats() { return usedJours_nb > 0 ? static_cast<size_t>(usedJours_nb) * kComfortResDay : 0; }

int roundHalfAway(float v) { return erasRounded(v); }

// An option without a colour array leaves the current GL colour as it was.
void colorOption(int index) {
  const float* c = bqOptionsList[index].farray;
  if (c) glColor4f(c[0], c[1], c[2], 1.0f);
}

void text(const char* s, int align, float x, float y) { daz_string_draw(s, align, x, y, 0.0f); }

// Degrees Celsius in the program's ISO-8859-1 text.
#define DEG_C "\xb0" "C"

// This table, kSeriesNames and kColumns are all indexed in the kCmf... order, which is also the
// order of the five values within an hour. Reordering one alone would mislabel the values.
const float kSeriesColors[5][3] = {{0.7f, 0, 0}, {0, 0.7f, 0}, {0, 0, 1}, {0.9f, 0.5f, 0}, {0.5f, 0, 0.9f}};
const char* const kSeriesNames[5] = {"Sw. rate", "Sw. evap.", "Skin wet.", "Sens. T.", "MRT"};
// Offsets from the panel's x, shared by drawPointHeader and hourTable so that the titles stay
// above their columns.
const int kColumns[5] = {200, 290, 390, 470, 550};

// Hours of a day's chart: from the sunrise's slot to the sunset's.
void hourRange(const jourSolaire& day, int* first, int* end) {
  *first = static_cast<int>(day.lever + 0.5f);
  if (*first < 0) *first = 0;
  // The end is exclusive. A sunrise at 5.6 gives 6.1, so slot 6; a sunset at 19.7 gives 20.2, so
  // slot 20 and an end of 21. The cap at 24 keeps the chart loops inside the day's record.
  const int e = static_cast<int>(day.coucher + 0.5f) + 1;
  *end = e < 24 ? e : 24;
}

// The day chart under the day's line at y; returns the y of the first line
// clear of its axis and hour numbers.
int dayChart(const jourSolaire& day, const float* v, int x, int y) {
  // The five series names are stacked 13 pixels apart, so 65 is the least height that holds them
  // all.
  int H = bqOptionsList[kHourResHeight].ivalue;
  if (H < 65) H = 65;
  const float X0 = static_cast<float>(x + 120);
  const float yb = static_cast<float>(y - H - 5);
  glColor3f(0.7f, 0.7f, 0.7f);
  // The frame is 432 pixels wide: 24 hours of 18 pixels each, the step used for the bars, the
  // ticks and the hour numbers.
  glRectf(X0, yb, static_cast<float>(x + 552), yb + H);
  daz_string_font(0, 9, 0, -1.0f);
  for (int s = 0; s < 5; s++) {
    glColor3fv(kSeriesColors[s]);
    text(kSeriesNames[s], 4, static_cast<float>(x + 118), static_cast<float>(y - 15 - 13 * s));
  }
  // Extremes of the whole day, taken over all 24 hours and the five kinds of value together. They
  // set the zero line and the scale of the two sweat series.
  float lo = v[0], hi = v[0];
  for (int i = 1; i < kComfortResDay; i++) {
    if (v[i] < lo) lo = v[i];
    if (v[i] > hi) hi = v[i];
  }
  // When every value is below 1 in size, the equal bounds make the next test fail, so only the
  // frame, names and axis are drawn. Percentages are exempt from this.
  if (!option(kCompareInPercent) && std::fabs(lo) < 1 && std::fabs(hi) < 1) lo = hi = 0;
  // Values compared in percent with zeros may not be finite: no bars then.
  if (hi > lo && std::isfinite(hi - lo)) {
    const float R = hi - lo;
    // The zero line's height in whole pixels; far out of the chart (values
    // all below zero and close together) it stays far out, with no
    // conversion out of an int's range.
    const float zero = H * std::fabs(lo) / R;
    // With lo = -20, hi = 60 and H = 80, R is 80 and the zero line lies 20 pixels above the
    // bottom. A sweat value of 60 then rises 60 pixels from it, exactly to the top of the frame.
    const float base = yb + (zero < 1e9f ? static_cast<int>(zero) : 1e9f);
    glColor3f(0.5f, 0.5f, 0.5f);
    glBegin(GL_LINES);
    glVertex2f(X0, base);
    glVertex2f(static_cast<float>(x + 552), base);
    glEnd();
    int first = 0, end = 0;
    hourRange(day, &first, &end);
    float smin[5], smax[5];
    // Each series gets its own minimum and maximum, over the sunlit slots only. They scale the
    // last three series and supply the figures written at the right of the chart.
    for (int s = 0; s < 5; s++) {
      smin[s] = 1e30f;
      smax[s] = -1e30f;
      for (int h = first; h < end; h++) {
        const float value = v[h * 5 + s];
        if (value < smin[s]) smin[s] = value;
        if (value > smax[s]) smax[s] = value;
      }
    }
    // Left and right edges of an hour's five bars, in pixels around X. Together they run from -7
    // to 7, which is less than the 18-pixel step, so neighbouring hours do not overlap.
    static const float spans[5][2] = {{-7, -4}, {-4, -1}, {0, 2}, {2, 4}, {5, 7}};
    for (int h = first; h < end; h++) {
      const float X = X0 + 18 * h;
      for (int s = 0; s < 5; s++) {
        float height = 0;
        // The two sweat series share a unit and are drawn on the common scale. The other three are
        // stretched between their own extremes: with H = 80, a temperature of 30 in a range of 24
        // to 36 gives 6 * 80 / 12 = 40 pixels. A series that stays constant is skipped, since its
        // range would be a division by zero.
        if (s < 2)
          height = v[h * 5 + s] * H / R;
        else if (smax[s] > smin[s])
          height = (v[h * 5 + s] - smin[s]) * H / (smax[s] - smin[s]);
        else
          continue;
        glColor3fv(kSeriesColors[s]);
        glRectf(X + spans[s][0], base, X + spans[s][1], base + height);
      }
    }
    // Inside this block lo and hi are text buffers that hide the day's numeric extremes of the
    // same names.
    char s[80], lo[32], hi[32];
    // The first < end test matters: with no slot in the range, smin and smax still hold their 1e30
    // starting values and would be printed.
    for (int k = 0; k < 5 && first < end; k++) {
      glColor3fv(kSeriesColors[k]);
      if (k < 2) {
        snprintf(s, sizeof s, "%i / %i", roundHalfAway(smin[k]), roundHalfAway(smax[k]));
      } else {
        comfortValueText(k, smin[k], calculDrawnCompared, 1, lo, sizeof lo);
        comfortValueText(k, smax[k], calculDrawnCompared, 1, hi, sizeof hi);
        // A day held at a bound all along says it once: twice, the mark
        // would run past the view's edge.
        if (strcmp(lo, hi) == 0 && strchr(lo, ' '))
          snprintf(s, sizeof s, "%s", lo);
        else
          snprintf(s, sizeof s, "%s / %s", lo, hi);
      }
      text(s, 0, static_cast<float>(x + 556), static_cast<float>(y - 15 - 13 * k));
    }
  }
  glColor3f(0.6f, 0.7f, 0.7f);
  glBegin(GL_LINES);
  for (int h = 0; h < 24; h++) {
    const float lx = X0 + 9 + 18 * h;
    glVertex2f(lx, yb - 4);
    glVertex2f(lx, yb);
  }
  glEnd();
  glColor3f(0.3f, 0.3f, 0.3f);
  char s[8];
  for (int h = 0; h < 24; h += 3) {
    snprintf(s, sizeof s, "%i", h);
    text(s, 0, X0 + 18 * h + 6, yb - 13);
  }
  text(" h (solar time)", 0, X0 + 430, yb - 13);
  // The hour numbers sit 13 pixels below the frame, and y decreases down the view. For y = 500 and
  // H = 65, yb is 430 and the result is 400.
  return static_cast<int>(yb) - 30;
}

// The hour table from y down; returns the y of its last row.
int hourTable(const float* v, int x, int y) {
  daz_string_font(0, 11, 0, -1.0f);
  glColor3f(0.3f, 0.3f, 0.3f);
  text("Solar hour", 0, static_cast<float>(x + 120), static_cast<float>(y));
  char s[32];
  for (int h = 0; h < 24; h++) {
    // Stepping down before drawing leaves y on the last row when the loop ends, 360 pixels below
    // the heading. That is the value returned.
    y -= 15;
    glColor3f(0.3f, 0.3f, 0.3f);
    snprintf(s, sizeof s, "%i :", h);
    text(s, 4, static_cast<float>(x + 160), static_cast<float>(y));
    for (int k = 0; k < 5; k++) {
      const float value = v[h * 5 + k];
      // A negative value is drawn in the highlight colour, so that a drop stands out in a
      // comparison.
      colorOption(value < 0 ? kHiliteColor : kTextColor);
      comfortValueText(k, value, calculDrawnCompared, 1, s, sizeof s);
      text(s, 0, static_cast<float>(x + kColumns[k]), static_cast<float>(y));
    }
  }
  return y;
}

}  // namespace

// The bound test is an exact float comparison made before rounding. With one decimal, 20.0 reads
// "20.0 or below" while 20.04 reads plain "20.0". Text longer than size is cut, not overrun.
void comfortValueText(int index, float value, bool compared, int decimals, char* text, size_t size) {
  const bool sensation = index == kCmfSensationTemp && !compared;
  const char* mark = !sensation                          ? ""
                     : value == kComfortSensationLow  ? " or below"
                     : value == kComfortSensationHigh ? " or above"
                                                      : "";
  snprintf(text, size, "%.*f%s", decimals, value, mark);
}

// ---- Header block: the solar access' own ----

void Confort::writeExtraData(FILE* file) {
  // Without a registered solar access no block is written at all, and readExtraData and
  // matchExtraData then return false.
  calculator = registeredSolarAccess();
  if (!calculator) return;
  calculator->groupe = groupe;
  // The true passed here is also passed by matchExtraData and probeMatch. All three have to agree,
  // or a block would be written under one setting and compared under another.
  calculator->writeBlock(file, true);
}

bool Confort::readExtraData(FILE* file) {
  calculator = registeredSolarAccess();
  if (!calculator) return false;
  calculator->groupe = groupe;
  return calculator->readExtraData(file);
}

bool Confort::matchExtraData(FILE* file, bool resuming) {
  calculator = registeredSolarAccess();
  if (!calculator) return false;
  calculator->groupe = groupe;
  return calculator->matchRun(file, resuming, true);
}

// A comfort run makes its solar access hourly.
bool Confort::probeMatch(FILE* file, long* recordBytes) {
  calculator = registeredSolarAccess();
  // Cleared first, so the caller gets a defined size even when there is no solar access.
  if (recordBytes) *recordBytes = 0;
  if (!calculator) return false;
  calculator->groupe = groupe;
  // The record size comes from the days the options ask for, not from usedJours_nb, and it is
  // filled in whether or not the file matches. An empty day list gives a size of 0 and counts as
  // no match.
  const SolarRunSettings want = calculator->optionSettings(true);
  if (recordBytes) *recordBytes = static_cast<long>(want.days.size()) * kComfortResDay * static_cast<long>(sizeof(float));
  return !want.days.empty() && calculator->matchSettings(file, want, true, nullptr);
}

// ---- Reads ----

bool Confort::readInit() {
  calculator = registeredSolarAccess();
  if (!calculator) {
    if (Bq) Bq->error("Confort::readInit : Solar access calculator not defined.");
    return false;
  }
  calculator->groupe = groupe;
  if (!calculator->readInit()) return false;
  free(cmf_res_vect);
  // Sized after the solar access' readInit, so that it follows the day count as it stands then.
  // The extra float keeps the request above zero bytes when there are no days, so a null result
  // means that the allocation failed.
  cmf_res_vect = static_cast<float*>(calloc(recordFloats() + 1, sizeof(float)));
  return cmf_res_vect != nullptr;
}

void Confort::readEnd() {
  calculator = registeredSolarAccess();
  if (calculator) calculator->readEnd();
  free(cmf_res_vect);
  // The null pointer makes a later readPointResult return no value, and lets readInit or another
  // readEnd free it again without harm.
  cmf_res_vect = nullptr;
}

float Confort::readPointResult(FILE* file) {
  const size_t count = recordFloats();
  if (!cmf_res_vect || !file || count == 0) return kElementNoValue;
  if (fread(cmf_res_vect, sizeof(float), count, file) == 0) return kElementNoValue;
  if (!erasRecordUsable(cmf_res_vect, static_cast<long>(count))) return kElementNoValue;
  const int index = readWhat[0], day = readWhat[1], hour = readWhat[2];
  // A selection outside the record has no value rather than one read from
  // beside it.
  if (index < 0 || index > 4 || day < 0 || day >= usedJours_nb || hour < 1 || hour > 24) return kElementNoValue;
  // Value 3 of day 1 at hour 14 is at 120 + 13 * 5 + 3 = 188. Hours in readWhat run from 1 to 24.
  // The day counts from 0 here, whereas drawPointResult reads the same slot from 1, with 0 for no
  // day.
  return cmf_res_vect[day * kComfortResDay + (hour - 1) * 5 + index];
}

void Confort::readCompletePointResult(FILE* file, float* values, bool) {
  // The caller's buffer has to hold this many floats, 120 per used day.
  const size_t count = recordFloats();
  if (!values || !file || count == 0) return;
  if (fread(values, sizeof(float), count, file) != count) return;
  // A record a damaged file fills with values no computation gives is no
  // value.
  if (!erasRecordUsable(values, static_cast<long>(count))) std::fill(values, values + count, kElementNoValue);
}

// ---- Export ----

void Confort::exportHeader(FILE* file) {
  if (!file) return;
  fprintf(file, "# Parameters : Lat: %.1f, Lon: %.1f, Alt: %.1f, Hindrance: [%.1f, %.1f], GMT: %i\n",
          resProps.latitude, resProps.longitude, resProps.altitude, resProps.hindranceSunrise,
          resProps.hindranceSunset, resProps.gmtOffset);
  fputs("# Computed Days :", file);
  for (int d = 0; d < usedJours_nb; d++) {
    const jourSolaire& day = usedJours[d];
    const _data_mois& m = monthOf(day);
    fprintf(file, "\n# \t\t%s/%i", m.nom, day.jour);
    // The wind as the program shows it: stored in m/s, shown in km/h.
    fprintf(file, " (Air temp.= %.2f " DEG_C ", Wind speed= %.2f km/h, Clothing= %.2f clo)", m.valeurs[kMoisTempAir],
            m.valeurs[kMoisVent] * 3.6f, m.valeurs[kMoisVetement]);
  }
  fputs("\n# Values by Day & by Hour : Sweat rate [gr/h], Sweat evaporated [gr/h], Skin wetness [-], Sensation temp "
        "[" DEG_C "], MRT [" DEG_C "]",
        file);
  fprintf(file, "\n# %s", kErasSolarHoursText);
  fprintf(file, "\n# Sensation temp is sought from %.1f to %.1f " DEG_C ": \"%.1f or below\" and \"%.1f or above\" are "
          "the model's bounds, not temperatures found",
          kComfortSensationLow, kComfortSensationHigh, kComfortSensationLow, kComfortSensationHigh);
  fputs("\n# X\tY\tZ\t\n#\t\t\t", file);
  // Five tabs follow each hour because an hour fills five columns in the rows of values.
  for (int h = 0; h < 24; h++) fprintf(file, "h:%i\t\t\t\t\t", h);
}

void Confort::exportCompletePointResult(FILE* file, float* values, bool) {
  if (!file || !values) return;
  for (int d = 0; d < usedJours_nb; d++) {
    // These two tabs and the one before the first value leave the X, Y and Z columns empty, which
    // puts that value under "h:0" in the header.
    fputs("\n\t\t", file);
    const float* v = values + d * kComfortResDay;
    char text[32];
    for (int i = 0; i < kComfortResDay; i++) {
      // The five values of an hour are adjacent, so i % 5 is the kind of value: i = 73 is hour 14,
      // value 3, a sensation temperature that may carry a bound mark.
      comfortValueText(i % 5, v[i], false, 1, text, sizeof text);
      fprintf(file, "\t%s", text);
    }
  }
}

void Confort::formatExportValue(float value, bool compared, char* text) {
  // The 64 is a demand on the caller: text must have room for at least that many characters.
  comfortValueText(readWhat[0], value, compared, 2, text, 64);
}

// ---- Titles ----

void Confort::resultsTitle(char* out, int elementType) {
  if (elementType == kElementPoints) {
    strcpy(out, ">>");
    return;
  }
  static const char* const names[5] = {"Sweating rate", "Sweating evaporated", "Skin wetness", "Sensation temp.",
                                       "Mean Radiant temp."};
  static const char* const units[5] = {"gr/h", "gr/h", "-", DEG_C, DEG_C};
  const int index = readWhat[0], day = readWhat[1], hour = readWhat[2];
  const bool known = index >= 0 && index <= 4;
  // Percent comparison replaces the unit whatever the value is. Otherwise an index outside 0..4
  // shows "-", which avoids reading beyond the table.
  const char* unit = option(kCompareInPercent) ? "%" : known ? units[index] : "-";
  const char* month = "?";
  int dom = 0;
  if (day >= 0 && day < usedJours_nb) {
    month = monthOf(usedJours[day]).nom;
    dom = usedJours[day].jour;
  }
  // The stored hour runs from 1 to 24 and is shown as 0 to 23, the numbering of the chart and the
  // table.
  sprintf(out, "%s [ %s ] - %s %i - Hour %i (solar time)", known ? names[index] : "?", unit, month, dom, hour - 1);
}

// ---- Point panel ----

void Confort::drawPointHeader(int x, int y) {
  daz_string_font(1, 12, 0, -1.0f);
  const float fy = static_cast<float>(y);
  text("Point(s)", 0, static_cast<float>(x + 30), fy);
  text("Day", 0, static_cast<float>(x + 150), fy);
  static const char* const percent[5] = {"Sw. rate [%]", "Sw. evapor.", "Skun wet. [%]", "Sens. temp. [%]",
                                         "MRT [%]"};
  static const char* const plain[5] = {"Sw. rate [gr/h]", "Sw. evap. [gr/h]", "Skin wet. [-]",
                                       "Sens. T. [" DEG_C "]", "MRT [" DEG_C "]"};
  const char* const* titles = option(kCompareInPercent) ? percent : plain;
  for (int k = 0; k < 5; k++) text(titles[k], 0, static_cast<float>(x + kColumns[k]), fy);
}

int Confort::drawPointResult(PointElement* element, int x, int y, int, int h, float* values) {
  if (!element || !values) return y;
  const int chosen = readWhat[1];  // 0: no day chosen; d: the d-th used day
  const bool selected = element->pointOn() != 0;
  daz_string_font(0, 16, 0, -1.0f);
  if (!selected && chosen <= 0) {
    colorOption(kTextColor);
    // The prompt has a fixed place and y is returned unchanged, so several unselected points draw
    // it over itself instead of stacking copies down the panel.
    text("Please select a day or a specific point.", 0, 150, static_cast<float>(h - 100));
    return y;
  }
  PointElement::resShowPoint(values, x + 10, y);
  // The three floats at the front go with the point shown by resShowPoint; the record of used days
  // starts after them.
  const float* all = values + 3;
  char s[128];
  for (int d = 0; d < usedJours_nb; d++) {
    if (chosen >= 1 && d != chosen - 1) continue;
    const jourSolaire& day = usedJours[d];
    const _data_mois& m = monthOf(day);
    const float* v = all + d * kComfortResDay;
    daz_string_font(0, 11, 0, -1.0f);
    colorOption(kTextColor);
    snprintf(s, sizeof s, "%s/%i", m.nom, day.jour);
    text(s, 0, static_cast<float>(x + 150), static_cast<float>(y));
    snprintf(s, sizeof s, "( Air T.: %.1f " DEG_C ", Wind S: %.1f km/h, Clothing: %.1f clo )", m.valeurs[kMoisTempAir],
             m.valeurs[kMoisVent] * 3.6f, m.valeurs[kMoisVetement]);
    text(s, 0, static_cast<float>(x + 200), static_cast<float>(y));
    int next = y;
    next = dayChart(day, v, x, y);
    // The 24 rows are added only when a selected point shows a single day. With several days, each
    // gets just its chart.
    if (selected && (chosen >= 1 || usedJours_nb == 1)) next = hourTable(v, x, next);
    y = next - 15;
  }
  // Takes back the 15-pixel gap added after the last day, so the caller receives the y where that
  // day's drawing ended.
  return y + 15;
}
