// The colour scale of results: a result value maps to a colour of a scale of
// colour stops over a value range, as a continuous gradient or as discrete
// levels. One instance, courbes_colorizer, colours every result of the
// program and draws its legend. Beside it, the drawing that uses it: the
// legend panel of a drawn computation, the colour-scale box, the value graph
// of a line's results and the iso-levels of a zone's grid. All drawing is
// immediate-mode GL in window pixels (origin bottom left), text through the
// GL text layer; a GL context must be current.
#pragma once

class Analysis;
class Calcul;

// Colour modes and level styles.
enum {
  kColorGradient = 180,
  kColorLevels = 181,
  kColorRatiosGradient = 182,
  kColorRatiosLevels = 183,
  kLevelFrame = 184,
  kLevelFill = 185,
  kLevelFillFrame = 186
};

// Levels beyond this are cut.
constexpr int kColorizerMaxLevels = 60;
// A legend over a range shows at least its two ends.
constexpr int kColorizerMinLevels = 2;

// The levels a step gives over the range from min to max (at least 1),
// before the cut at kColorizerMaxLevels; 0 for a step that is not above 0.
int colorizerLevelsOfStep(float min, float max, float step);

class Colorizer {
 public:
  float gradientStep;      // (max - min) / (stops - 1); 0 with one stop
  float (*levelColors)[3];  // owned: levelCount + 1 entries in use, or null
  int levelCapacity;       // levels the array was sized for
  int levelCount;          // levels in use
  float* ratios;           // owned: position 0..1 of each stop
  float (*stops)[3];       // owned: red, green, blue of each stop
  int nbStops;
  unsigned char autoRange;  // the displayed range follows the data range
  float min, max;           // displayed range
  float dataMin, dataMax;   // range of the values drawn
  unsigned char levelsByStep;  // levels from levelStep rather than requestedLevels
  float levelStep;
  int requestedLevels;
  int levelStyle;  // kLevelFrame, kLevelFill or kLevelFillFrame
  int mode;        // kColorGradient ... kColorRatiosLevels
  float alpha;     // opacity of filled iso-levels

  // n stops (at least one): the first blue at ratio 0, the last red at
  // ratio 1, those between black at ratio 1 / (n - 1).
  explicit Colorizer(int n);
  virtual ~Colorizer();
  Colorizer(const Colorizer&) = delete;
  Colorizer& operator=(const Colorizer&) = delete;

  // A stop's colour; an index outside the stops is ignored.
  void setColor(int i, float r, float g, float b);
  void setColor(int i, const float* rgb);
  // Components 0..255 (taken modulo 256).
  void setColor(int i, int r, int g, int b);
  // A packed 0xRRGGBBAA colour; alpha ignored.
  void setColor(int i, int rgba);
  // A ratio within 0..1; others are ignored.
  void setRatio(int i, float ratio);
  // The colour of a value into rgb[0..2]; written only when the mode has
  // what it needs (level colours, ratios).
  void valueColor(float value, float* rgb);
  // Recomputes the gradient step, the levels and their colours: after any
  // change of range, mode, step or count. Over a range (max above min) there
  // are at least kColorizerMinLevels levels, so that the legend shows both
  // ends of what is drawn: a step wider than the range becomes the range.
  void init();
  // The colour-scale box with its top left at (x, y), ending at `bottom` or
  // above it whatever the level count: its entries stand closer and fewer
  // are labelled when they are many, the first and the last always. Labels
  // formatted by the computation's analysis.
  void draw(Calcul* calcul, int x, int y, int bottom);
};

// The program's colour scale (made and deleted by the application object).
extern Colorizer* courbes_colorizer;

// The legend panel of a drawn computation over the viewport (0, 0, w, h);
// its colour scale ends above the view's bottom and the projection
// information drawn there.
void courbesDrawEchelleValeurs(Calcul* calcul, int x, int y, int w, int h);
// The graph of n values along a line, in a viewport already set.
void courbesDrawCourbesValeurs(Analysis* analysis, float* values, int n, int x, int y, int w, int h);
// Iso-levels of a zone's grid of nx by ny records (x, y, z, value), node
// (i, j) at record i + j nx: filled bands, or lines.
void courbesFillNiveaux(float* grid, int nx, int ny, Colorizer* c);
void courbesFrameNiveaux(float* grid, int nx, int ny, Colorizer* c);
// Emits (inside glBegin(GL_LINES)) the segment of the iso-line of `level`
// across the triangle p0 p1 p2 with values s0 s1 s2, if it crosses it.
void compute_a_triangle(float* p0, float s0, float* p1, float s1, float* p2, float s2, float level);
