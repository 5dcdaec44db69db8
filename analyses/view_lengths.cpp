// View lengths: record, derived values, texts and the distribution panel.
#include "analyses/view_lengths.h"

#include <FL/gl.h>

#include <cmath>
#include <cstring>

#include "analyses/element.h"
#include "analyses/sky_opening.h"
#include "core/gui_services.h"
#include "core/key_labels.h"
#include "core/options.h"
#include "model/gl_draw.h"
#include "model/gl_draw_spherical.h"
#include "toolkit/daz_text.h"

// Turns each point's stored distribution of view lengths into a few summary figures, then titles,
// exports and draws them. A read fills vl_distrib from the results file, vl_compute_longueurs
// derives vl_res from it, and the reader hands out one figure or the whole set. Both arrays are
// shared by the whole program and hold a single point, so a new read replaces the last one. The
// distribution panel draws straight from vl_distrib, so the point shown must be the one read last.
float vl_distrib[kVlRecordFloats] = {};
float vl_res[kVlValues] = {};
// Bounds of the classes in metres: class k runs from entry k-1 to entry k. The repeated 250 at the
// end belongs to the open class, which the panel labels ">>".
const int d_absolues[kVlClasses] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   10,  12,  15,
                                    20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 250, 250};

namespace {

bool inPercent() { return bqOptionsList[kCompareInPercent].ivalue != 0; }

// An option without a colour leaves the current GL colour as it was.
void colorOption(int index) {
  const float* c = bqOptionsList[index].farray;
  if (c) glColor4f(c[0], c[1], c[2], 1.0f);
}

// k must be at least 1, since entry k-1 is read. For k = 11 the bounds are 10 and 12, giving 11;
// for k = 24 they are 200 and 250, giving 225.
float midLength(int k) { return (d_absolues[k - 1] + d_absolues[k]) / 2.0f; }

void text(const char* s, int x, int y) {
  daz_string_draw(s, 0, static_cast<float>(x), static_cast<float>(y), 0.0f);
}

}  // namespace

// Works from the class counts, each taken at its class's middle length. With c[1] = 1 and c[2] =
// 3, n = 4, a = 0.5 + 4.5 = 5 and q = 0.25 + 6.75 = 7, so the average is 1.25, the spread 7/4 -
// 1.5625 = 0.1875 and the variation rate about 0.35.
void vl_compute_longueurs() {
  const float* c = vl_distrib;
  float n = 0.0f, a = 0.0f, q = 0.0f, classes = 0.0f;
  // Class 0 stays out of n, while the open last class is in it; the length sums below stop at
  // class 24.
  for (int k = 1; k < kVlClasses; k++) n += c[k];
  for (int k = 1; k <= 24; k++) {
    const float m = midLength(k);
    a += c[k] * m;
    q += c[k] * m * m;
    classes += c[k];
  }
  // With nothing counted there is no average to divide by: the lengths are zero and the sky is
  // fully open.
  if (n < 1.0f) {
    for (int i = 0; i < 5; i++) vl_res[i] = 0.0f;
    vl_res[5] = 100.0f;
    return;
  }
  const float average = a / n;
  vl_res[0] = average;
  vl_res[1] = c[26];
  vl_res[2] = c[27];
  vl_res[3] = classes > 0.0f ? surf_tot * average / classes : 0.0f;
  // Rounding can leave the spread a hair below zero.
  double spread = static_cast<double>(q / n - average * average);
  if (spread < 0.0) spread = 0.0;
  vl_res[4] = average != 0.0f ? static_cast<float>(std::sqrt(spread) / average) : 0.0f;
  // The part of surf_tot that n does not cover, in percent: 150 out of 200 leaves 25. Anything
  // under 0.1, negatives included, becomes 0.
  float sky = (surf_tot - n) * 100.0f / surf_tot;
  vl_res[5] = sky < 0.1f ? 0.0f : sky;
}

ViewLenghts::ViewLenghts() : Analysis(kViewLengths) {}

const char* ViewLenghts::acronyme() { return "VL"; }

void ViewLenghts::computeOnePoint(float*) { memset(vl_distrib, 0, sizeof vl_distrib); }

void ViewLenghts::writePointResult(FILE* file) { fwrite(vl_distrib, sizeof(float), kVlRecordFloats, file); }

// A short read clears the record, so the panel cannot show a half-read one, but vl_res keeps the
// previous point's figures.
float ViewLenghts::readPointResult(FILE* file) {
  if (fread(vl_distrib, sizeof(float), kVlRecordFloats, file) != static_cast<size_t>(kVlRecordFloats)) {
    memset(vl_distrib, 0, sizeof vl_distrib);
    return kElementNoValue;
  }
  vl_compute_longueurs();
  const int index = readWhat[0];
  return index >= 0 && index < kVlValues ? vl_res[index] : vl_res[0];
}

// The buffer needs room for kVlValues floats; coordinates are not part of it.
void ViewLenghts::readCompletePointResult(FILE* file, float* values, bool) {
  if (fread(vl_distrib, sizeof(float), kVlRecordFloats, file) != static_cast<size_t>(kVlRecordFloats)) {
    memset(vl_distrib, 0, sizeof vl_distrib);
    for (int i = 0; i < kVlValues; i++) values[i] = kElementNoValue;
    return;
  }
  vl_compute_longueurs();
  memcpy(values, vl_res, sizeof vl_res);
}

// The columns follow the order of vl_res. No newline is written, as the zone export starts each
// row with its own.
void ViewLenghts::exportHeader(FILE* file) {
  fputs("# X\tY\tZ\tAvg L\tMin L\tMax L\tCar. L\tVar. R\tSky O.", file);
}

void ViewLenghts::exportCompletePointResult(FILE* file, float* values, bool) {
  fprintf(file, "\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f", values[0], values[1], values[2], values[3],
          values[4], values[5]);
}

void ViewLenghts::resultsTitle(char* out, int elementType) {
  if (elementType == kElementPoints) {
    strcpy(out, ">>");
    return;
  }
  const char* unit = inPercent() ? "%" : "m";
  switch (readWhat[0]) {
    case 0: sprintf(out, "Average Length [ %s ]", unit); break;
    case 1: sprintf(out, "Minimum Length [ %s ]", unit); break;
    case 2: sprintf(out, "Maximum Length [ %s ]", unit); break;
    case 3: sprintf(out, "Carateristic Length [ %s ]", unit); break;
    case 4: strcpy(out, "Variation Rate"); break;
    // strcpy takes the text as it stands, so the bare % sign in the next title is not read as a
    // format.
    case 5: strcpy(out, "Sky Opening [ % ]"); break;
    default: strcpy(out, Key2Str(kViewLengths)); break;
  }
}

void ViewLenghts::drawPointHeader(int x, int y) {
  static const char* const percent[] = {"Avg L. [%]", "Min L. [%]", "Max L. [%]",
                                        "Car L. [%]", "Var R. [%]", "Sky O. [%]"};
  static const char* const metres[] = {"Avg L. [m]", "Min L. [m]", "Max L. [m]",
                                       "Car L. [m]", "Var R. [-]", "Sky O. [%]"};
  const char* const* labels = inPercent() ? percent : metres;
  daz_string_font(1, 12, 0, -1.0f);
  text("Point(s)", x + 30, y);
  for (int i = 0; i < kVlValues; i++) text(labels[i], x + 200 + 70 * i, y);
}

// Values hold x, y, z and then the figures. Returns the y from which the caller can go on:
// unchanged without the panel, else 10 pixels below its frame.
int ViewLenghts::drawPointResult(PointElement* element, int x, int y, int w, int h, float* values) {
  if (!element || !values) return y;
  PointElement::resShowPoint(values, x + 10, y);
  daz_string_font(0, 12, 0, -1.0f);
  char s[64];
  for (int i = 0; i < kVlValues; i++) {
    formatValue(values[3 + i], s);
    colorOption(values[3 + i] < 0.0f ? kHiliteColor : kTextColor);
    text(s, x + 200 + 70 * i, y);
  }
  if (element->pointOn() == 0) return y;

  // The distribution of the record read last.
  const float* c = vl_distrib;
  // Unlike n in vl_compute_longueurs, this total includes class 0, so the relative shares add up
  // to 100%.
  float total = 0.0f;
  for (int i = 0; i < kVlClasses; i++) total += c[i];
  glColor3f(0.7f, 0.7f, 0.7f);
  glRecti(x + 195, y - 10, x + 595, y - 414);
  colorOption(kTextColor);
  daz_string_draw("View Lengths distribution", 16, static_cast<float>(x + 310 + 125),
                  static_cast<float>(y - 25), 0.0f);
  text("Dist.", x + 200, y - 25);
  text("[m]", x + 200, y - 40);
  glColor3f(0.0f, 0.7f, 0.0f);
  text("Abs.", x + 240, y - 25);
  text("[%]", x + 240, y - 40);
  glColor3f(0.7f, 0.0f, 0.0f);
  text("Rel.", x + 280, y - 25);
  text("[%]", x + 280, y - 40);
  glColor3f(0.9f, 0.9f, 0.9f);
  glBegin(GL_LINES);
  for (int p = 0; p <= 100; p += 10) {
    const float lx = x + 310 + 250.0f * p / 100.0f;
    glVertex2f(lx, static_cast<float>(y - 50));
    glVertex2f(lx, static_cast<float>(y - 410));
  }
  glEnd();
  for (int p = 0; p <= 80; p += 20) {
    sprintf(s, "%i", p);
    text(s, x + 305 + 250 * p / 100, y - 45);
  }
  text("100 %", x + 550, y - 45);
  for (int i = 0; i < kVlClasses; i++) {
    // Rows are 14 pixels apart. The relative bar hangs 4 pixels below this line and the absolute
    // one rises 4 above it, with 250 pixels standing for 100%.
    const int top = y - 48 - 14 * i;
    colorOption(kTextColor);
    if (i == kVlClasses - 1)
      strcpy(s, ">>");
    else
      sprintf(s, "%i", d_absolues[i]);
    text(s, x + 200, y - 58 - 14 * i);
    sprintf(s, "%.1f", 100.0f * c[i] / surf_tot);
    text(s, x + 240, y - 59 - 14 * i);
    if (total > 0.0f) {
      sprintf(s, "%.1f", 100.0f * c[i] / total);
      text(s, x + 280, y - 59 - 14 * i);
      glColor3f(0.7f, 0.0f, 0.0f);
      glRectf(static_cast<float>(x + 310), static_cast<float>(top),
              x + 310 + 250.0f * c[i] / total, static_cast<float>(top - 4));
    }
    glColor3f(0.0f, 0.7f, 0.0f);
    glRectf(static_cast<float>(x + 310), static_cast<float>(top),
            x + 310 + 250.0f * c[i] / surf_tot, static_cast<float>(top + 4));
  }

  morphoAround(values, true, 90.0f, true);
  _morpho.panX = static_cast<float>(-w / 2 + 92);
  _morpho.panY = static_cast<float>(-h / 2 + y - 140 - point_results_dy);
  morphoDraw(groupe, w, h);
  return y - 424;
}

int ViewLenghts::pointResultSize() { return kVlValues; }

void ViewLenghts::formatValue(float value, char* out) {
  if (inPercent())
    formatRoundedPercent(value, out);
  else
    sprintf(out, "%.2f", value);
}

int32_t* ViewLenghts::promeSetReadWhat() {
  Analysis::promeSetReadWhat();
  // Set after the base call, so that the characteristic length replaces whatever was chosen there.
  readWhat[0] = 3;
  return readWhat;
}

// Records are packed with three coordinates before the figures. With six figures, index 2 and
// figure 3 give 9 * 2 + 3 + 3 = 24.
float ViewLenghts::promePointValue(int index, float* values) {
  if (!values) return 0.0f;
  const int k = readWhat[0] >= 0 && readWhat[0] < kVlValues ? readWhat[0] : 0;
  return values[(kVlValues + 3) * index + 3 + k];
}
