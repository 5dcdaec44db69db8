// Solar access ("SA", key 143): for each sample point and each used solar day,
// the direct energy and sunshine that reach the point through the scene, the
// diffuse energy of the sky it sees (isotropic or CIE overcast sky) and the
// energy the scene's faces reflect onto it, by hour or as day totals.
//
// It computes by drawing, like sky opening: the scene is drawn around the
// point into the computing square, in red over a cyan background, and the red
// read back is the obstructed share of each pixel (translucent faces blend).
// The direct mask is the solar-paths view (300 x 300 pixels) in which the
// sun's positions of every step were projected once per computation; the
// diffuse mask is the orthogonal view of the point's own hemisphere.
//
// The results side (records, header block, reads, exports, titles) and the
// point panel share this header.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/results_scene.h"
#include "model/cover_culling.h"
#include "model/gl_compute.h"
#include "model/projection.h"
#include "model/scene.h"

class Groupe;
class PointElement;

// What a run of the solar access writes in its header block and records:
// its flags and its used days, in order.
struct SolarRunSettings {
  unsigned char direct = 0, diffused = 0, reflected = 0, isoSky = 0, hours = 0, sunshineIntervals = 0;
  std::vector<int> days;  // day numbers
  // The print of the climate values the run reads (erasClimatePrint).
  uint64_t climate = 0;
};

class SolarAccess : public Analysis {
 public:
  // What a computation produces; copied from the options by initCalcul.
  unsigned char direct;
  unsigned char diffused;
  unsigned char reflected;
  unsigned char transmitted;  // kept for the file layout of the options; unused
  unsigned char isoSky;       // isotropic sky, else the CIE overcast sky
  unsigned char hours;        // hourly values, else day totals in slot 0
  unsigned char sunshineIntervals;

  SolarAccess();
  ~SolarAccess() override;

  const char* acronyme() override;
  bool initCalcul() override;
  void onChangeOrientation() override;
  void endCalcul() override;
  void computeOnePoint(float* point) override;
  // Without reflection, vegetal or translucent faces, points are computed
  // kSolarPointsAtOnce at a time: their masks are made, filled and weighed
  // on the pool's threads without drawing them.
  int pointsAtOnce() override;
  void computePoints(float* const* points, int count) override;
  void takeResult(int k) override;
  // Whether computePoints draws its points' masks together whatever the
  // orientation (comfort turns it round the point).
  bool masksInBatches();
  // The batch's points (at most kSolarPointsAtOnce) facing each of
  // `directions` normals, all their masks made in one round on the pool's
  // threads. Direction after direction, in the points' order, on the
  // calling thread: startDirection(d) once its days may be reckoned (it
  // sets the orientation and the days' vectors for normal d), then
  // take(d, k) with point k's result at takeResult(k). False, and nothing
  // computed, where the points are not computed in batches (a lone point
  // among them).
  bool computeDirections(float* const* points, int count, const float* const* normals, int directions,
                         const std::function<void(int)>& startDirection, const std::function<void(int, int)>& take);

  bool readExtraData(FILE* file) override;
  void writeExtraData(FILE* file) override;
  bool matchExtraData(FILE* file, bool resuming) override;
  bool probeMatch(FILE* file, long* recordBytes) override;
  // The header block of the run going on, for solar access or (`comfort`)
  // for the comfort run it serves, whose print of the climate values holds
  // more of them.
  void writeBlock(FILE* file, bool comfort);
  // matchExtraData for solar access or for the comfort run it serves.
  bool matchRun(FILE* file, bool resuming, bool comfort);
  // The settings of the run going on (its flags and used days), and those a
  // run started now would take from the options and the selected solar days
  // at the scene's latitude; for a comfort run (`comfort`), hourly, with the
  // comfort's print of the climate values.
  SolarRunSettings runSettings(bool comfort = false) const;
  SolarRunSettings optionSettings(bool comfort) const;
  // Whether the header block (the file standing at it, or at its start) was
  // written by a run of these settings, at the scene's site (the calculator's
  // site without a scene), with the weather file in use and the climate
  // values of `want`: the flags strictly as a resumed run needs, or as the
  // file format allows. Days match as the same set of days, whatever their
  // order; the file's order goes to `fileDays`.
  bool matchSettings(FILE* file, const SolarRunSettings& want, bool strict, std::vector<int>* fileDays);
  // Bytes of one record of a run of these settings.
  static long recordBytes(const SolarRunSettings& settings);
  // Puts the used days of the run going on in the order given (the same
  // days), as a resumed file holds them, with the sun's positions.
  void adoptDayOrder(const std::vector<int>& days);
  // The sun's position of every step of the used days in the solar-paths
  // view (xyHeuresJours), in the order of the days.
  void sunPositions();
  void writePointResult(FILE* file) override;
  float readPointResult(FILE* file) override;
  void readCompletePointResult(FILE* file, float* values, bool withIntervals) override;
  void exportHeader(FILE* file) override;
  void exportCompletePointResult(FILE* file, float* values, bool lastOfElement) override;
  void resultsTitle(char* text, int elementType) override;
  void drawPointHeader(int x, int y) override;
  int drawPointResult(PointElement* element, int x, int y, int w, int h, float* values) override;
  int pointResultSize() override;
  int exportResultSize() override;
  void formatValue(float value, char* text) override;
  float clearSiteValue() override;
  void clearSiteCompleteValues(float* values) override;
  float promePointValue(int index, float* values) override;
  int promeCriteriaParams(int* fn, float* params) override;
  void sumOnElementInit() override;
  void sumOnElementAdd(float* values) override;
  void sumOnElementExport(FILE* file) override;

  // The table of clear-site values of the used days by orientation.
  void exportClearSiteValues(FILE* file);

 private:
  // A batched point's masks, made on a computing thread: the red of each
  // (1 covered, 0 open sky) and the diffuse mask's sky factor.
  struct SolarPointMasks {
    std::vector<float> direct, diffuse;
    float skyFactor = 0;
  };
  // A batched point's results: per used day, its direct, sunshine,
  // sunshine intervals and diffuse hours.
  struct SolarPointResult {
    bool failed = false;
    std::vector<float> days;
  };
  bool inBatches();
  // Copies the used days' results of the point just computed into kept_[k]
  // (its direct part, its diffuse part).
  void keepResult(int k, bool directPart, bool diffusePart);

  // Whether the sun reaches a surface facing `normal` over the used days,
  // kept by normal for the computation (its days' vectors set here first
  // when `setDays`, else they must be those of the normal).
  bool sunReaches(const float* normal, bool setDays);

  std::vector<SolarPointMasks> masks_;
  std::vector<SolarPointResult> kept_;
  // What every batch of a computation shares, made by its first batch and
  // made again when the days or their order change (sunPositions): the
  // horizon line's pixels (drawn and read back), the sun's pixels read of
  // a direct mask, the pixels each mask must cover, and by normal whether
  // the sun reaches it.
  struct BatchShared {
    std::vector<unsigned char> horizonLine;
    bool lineMade = false;
    CoverReadPixels sunPixels;
    bool sunPixelsMade = false;
    // Per row, the pixels of the direct and the diffuse masks that faces
    // must cover (2 n ints each, as glInsideRimSpans).
    std::vector<int> directSpans, diffuseSpans;
    std::vector<std::array<float, 3>> normals;
    std::vector<unsigned char> reached;
  };
  BatchShared shared_;
  // The scene whose faces were last looked through for translucent ones
  // (none before the computation's first batch), and whether it has none.
  const Groupe* opaqueScene_ = nullptr;
  bool opaque_ = false;
};

// ---- Module state (one computation or read at a time) ----

// The flags of the results being computed, read or exported.
extern unsigned char eras_res_direct;
extern unsigned char eras_res_diffused;
extern unsigned char eras_res_reflected;
extern unsigned char eras_res_hours;
extern unsigned char eras_res_intervals;
// The site of the results read or exported.
extern _site_props resProps;
// The weather file the results were computed with, empty when none.
extern char eras_res_meteo[256];
// Set while the clear-site table is exported.
extern bool eras_clear_site_export;

// The working projection of the masks.
extern Projection _eras;
// The scene has vegetal faces: their foliage varies by month and gets a mask
// of its own.
extern bool have_vegetal;
// The last point computed could not be computed (the computing square did not
// fit, or memory failed): its record holds the no-value mark throughout.
extern bool eras_point_failed;

// Where the vegetal mask is read back in bqfloatZone; the main mask starts at
// float 0.
constexpr int kVegetalMaskOffset = 280000;
// Ray of the direct mask: a 300 x 300 square.
constexpr float kDirectMaskRay = 150.0f;
// Points a batch holds (see SolarAccess::pointsAtOnce).
constexpr int kSolarPointsAtOnce = 12;

// The reflection cache: one entry per face and orientation of its plane, with
// the face's hourly direct then diffuse energies of every used day (48 floats
// a day; slot 0 of each holds the day total without the hours detail).
struct erasFaceRef {
  int face;
  float plane[4];
  float* nrj;
};
extern erasFaceRef* faces_ref;
extern int nb_faces_ref;
extern int max_nb_ref;
extern float* nrj_ref;

// Draws the sky mask of the current spherical projection and reads it back as
// RGB floats into `pixels` (inside bqfloatZone). Returns the square's side, or
// -1 when it could not be drawn or read (reported).
int eras_set_mask(Groupe* scene, const Projection* projection, float* pixels, bool withHorizon);
// The vegetal faces alone, translucent by the foliage value.
int eras_set_mask_vegetal(Groupe* scene, const Projection* projection, float* pixels, float vegetation);
// Direct energy (and sunshine) of every used day at a point facing `normal`.
// False when the mask could not be drawn.
bool calculer_jours_direct(Groupe* scene, const float* point, const float* normal, bool withSunshine);
// The share of the CIE overcast sky seen through the last orthogonal mask.
float cie_sky_component(const float* pixels);
// Diffuse energy of every used day at a point facing `normal`.
bool calculer_jours_diffus(Groupe* scene, const float* point, const float* normal, bool isoSky);
// Without a plane: the plane stored with the face's first entry. With one: the
// energies of the face's entry of that plane (within 0.005). Null when none.
float* get_face_participante_plan(int face, const float* plane);

// One value from the used days' hourly blocks: kinds 1 direct, 2 diffuse,
// 3 reflected, 4 sunshine, 5 shade; day 0 all days, d the d-th; hour 0 the
// whole day, h the slot h - 1.
float eras_get_nrj_value(int kind, int day, int hour);
// The same with slot 0 holding each day's total.
float eras_get_nrj_value_no_h(int kind, int day);

// The header block of a solar-access or comfort results file (read from
// where the file stands, its start included), every value checked: a site
// value that is not a number within its range (a latitude beyond 90, a
// GMT offset of 99999999999), a climate print that is not 16 hexadecimal
// digits, a pair whose tag is not closed, a version-4 block without its
// end, days that are not days of the year make the block damaged: false,
// with `damage` (when given) the text of the file where it cannot be read.
// False without damage when the file holds no block.
bool erasResultsBlock(FILE* file, StoredBlock* block, std::string* damage = nullptr);
// What differs between the block and what a run of the analysis of that
// key (solar access or comfort; 0 for others) started now on the scene
// would write, as bits calculSiteChanged, calculClimateChanged,
// calculDaysChanged and calculOptionsChanged: 0 exactly when a new
// computation probing the file takes its block. Cheap: no file is read.
unsigned erasBlockChanges(const StoredBlock& block, const Groupe* scene, int analysisKey);
// The site the block holds, into `site` (the values it holds; the others
// left as they are).
void erasBlockSite(const StoredBlock& block, _site_props* site);
// A value rounded to an int for the exports and the drawing, half away
// from zero or (`halfUp`) half up. A damaged results file can hold
// anything: no value, and a value that is not finite or that no int holds,
// is no value (-999999).
int erasRounded(float value, bool halfUp = false);
// Whether the values of a record read from a results file are values a
// computation gives: finite, and within what an int holds. A record of a
// damaged file that holds another is read as no value.
bool erasRecordUsable(const float* values, long count);

// Computes the clear-site values of nine orientations above the scene with the
// registered solar access and exports them to `path`. Returns 1 when written.
int bqErasClearSiteValuesByOrientation(Groupe* scene, const char* path);
