// The application object's start, reset and stop sequences and its settings
// file. They wire every layer of the program together, so this one file sees
// them all and is built into a library of its own above the analyses; the
// rest of the application object (its messages) stays in the core.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "analyses/colorizer.h"
#include "analyses/eras_solar.h"
#include "analyses/layer_ops.h"
#include "analyses/meteo.h"
#include "analyses/solar_day.h"
#include "analyses/workspace.h"
#include "core/bq.h"
#include "core/c_numeric.h"
#include "core/locale.h"
#include "core/options.h"
#include "core/safe_file.h"
#include "io/surface_types.h"
#include "model/gl_draw.h"
#include "model/registry.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_image.h"
#include "toolkit/daz_parse.h"

namespace {

constexpr const char kSettingsFile[] = "brisquel.rc4";
constexpr const char kSurfaceTypesFile[] = "surface_props.dat";

bool isDirectory(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return false;
  closedir(dir);
  return true;
}

bool fileExists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

// The application's own settings file for a null path. The toolkit's buffer
// is static: the name is copied before anything else resolves a file.
std::string settingsPath(const char* path) {
  if (path) return path;
  const char* own = daz_get_app_file(kSettingsFile);
  return own ? own : kSettingsFile;
}

void makeColorizer() {
  delete courbes_colorizer;
  courbes_colorizer = new Colorizer(4);
  courbes_colorizer->setColor(0, bqOptionsList[kCourbesColorStart].farray);
  courbes_colorizer->setRatio(0, 0.0f);
  courbes_colorizer->setColor(1, 0, 250, 250);
  courbes_colorizer->setRatio(1, 0.3f);
  courbes_colorizer->setColor(2, 250, 250, 0);
  courbes_colorizer->setRatio(2, 0.6f);
  courbes_colorizer->setColor(3, bqOptionsList[kCourbesColorEnd].farray);
  courbes_colorizer->setRatio(3, 1.0f);
}

// June 15, selected, unless the day is already there.
void addStartDay() {
  void* data = reinterpret_cast<void*>(static_cast<intptr_t>(kErasStartDay));
  Glyphe* entry = bqGetGlypheByData(kGlypheJourSol, data);
  if (!entry) entry = bqAddGlyphe(kGlypheJourSol, nullptr, data);
  if (entry) entry->selected = 1;
}

// The rest of the settings file after the options block: the weather file,
// the temporary directory and the monthly climate data.
void readSettingsTail(FILE* file, BQ* bq) {
  char* buffer = bq->textBuffer;
  const int size = static_cast<int>(sizeof(bq->textBuffer));
  int n;
  // A tag is read only when a '<' opens it: an empty tag is not the end.
  while ((n = daz_read_tag(file, buffer, size, "<>")) > 0 || !feof(file)) {
    if (n == 0) continue;
    if (strcmp(buffer, "meteoFile") == 0) {
      daz_read_tag(file, buffer, size, "<>");
      bool loaded = false;
      if (buffer[0] && fileExists(buffer)) {
        if (!meteoData) meteoData = new meteoFileData();
        if (meteoData->read(buffer) > 0) {
          meteoData->inUse = 1;
          loaded = true;
        }
      }
      bqSetOption(kUseMeteoFile, loaded ? 1 : 0);
    } else if (strcmp(buffer, "tempDir") == 0) {
      daz_read_tag(file, buffer, size, "<>");
      // Taken as the settings window takes a typed folder (with its final
      // '/', and not the root alone), but only when it already exists.
      char checked[sizeof(bq->tempDir)];
      if (bqTempDirText(buffer, checked, static_cast<int>(sizeof checked)) == kTempDirOk && isDirectory(checked))
        snprintf(bq->tempDir, sizeof(bq->tempDir), "%s", checked);
    } else if (strcmp(buffer, "erasMonthlyData") == 0) {
      bool complete = true;
      for (int month = 0; month < 12 && complete; month++)
        for (int k = 0; k < kMoisValeurs && complete; k++)
          complete = fscanf(file, "%f", &data_mois[month].valeurs[k]) == 1;
    }
  }
}

}  // namespace

BQ::BQ() {
  memset(textBuffer, 0, sizeof(textBuffer));
  memset(tempDir, 0, sizeof(tempDir));
}

BQ::~BQ() {}

// Start. The layers below the analyses first learn the analyses' operations
// (registry objects, element, results and sun-path drawing), so that every
// registry made here already knows them.
void BQ::init() {
  analysesInstallOps();
  localLoadStrings(daz_get_annexes_file("locale/ls_EN.txt"));
  optionsInit();
  makeColorizer();
  glyphesInit();
  addStartDay();
  init_ellipse_points();
  if (tempDir[0] && !isDirectory(tempDir)) mkdir(tempDir, 0770);
  const char* types = daz_get_app_file(kSurfaceTypesFile);
  if (types) {
    const std::string path = types;
    bqLoadSurfaceProps(path.c_str());
  }
}

// Empties the user's work before a workspace is read: scenes, elements and
// computations, the scenes of the last workspace that could not be opened,
// and the images their textures used.
void BQ::reset() {
  bqWorkspaceForgetUnopened();
  glyphesDestroy(false);
  daz_image_clean();
  daz_image_init();
}

// Stop: frees what init made, the locale strings last since messages of the
// other steps may still need them.
void BQ::stop() {
  glyphesDestroy(true);
  delete courbes_colorizer;
  courbes_colorizer = nullptr;
  erasClean();
  glStopDrawing();
  localCleanStrings();
}

// Written beside the old file and renamed over it only once complete, so a
// failed save never leaves a damaged settings file behind.
int BQ::saveSettings(char* path) {
  const std::string target = settingsPath(path);
  bqCNumericScope numbers;
  bqSafeFile safe;
  FILE* file = safe.open(target.c_str());
  if (file) {
    fputs("<bq-settings-section>", file);
    optionsWrite(file);
    if (bqOptionsList[kUseMeteoFile].ivalue && meteoData)
      fprintf(file, "\n<meteoFile> <%s>", meteoData->fileName ? meteoData->fileName : "");
    fprintf(file, "\n<tempDir> <%s>", tempDir);
    fputs("\n<erasMonthlyData>", file);
    for (int month = 0; month < 12; month++) {
      const float* v = data_mois[month].valeurs;
      fprintf(file, "\n%f %f %f %f %f %f %f %f", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
    if (safe.commit()) return 1;
  }
  error("Unable to write runtime configuration file :\n %s", target.c_str());
  return -1;
}

int BQ::loadSettings(char* path) {
  const std::string target = settingsPath(path);
  notify("Loading Brisquel settings file...");
  if (!fileExists(target.c_str())) {
    std::string copy = target;
    saveSettings(&copy[0]);
    return 1;
  }
  FILE* file = fopen(target.c_str(), "r");
  if (!file) {
    warning("Unable to read runtime configuration file :\n %s", target.c_str());
    return -1;
  }
  bqCNumericScope numbers;
  daz_read_tag(file, textBuffer, static_cast<int>(sizeof(textBuffer)), "<>");
  if (strcmp(textBuffer, "bq-settings-section") != 0) {
    fclose(file);
    textBuffer[0] = 0;
    return -1;
  }
  optionsRead(file);
  if (courbes_colorizer) {
    courbes_colorizer->setColor(0, bqOptionsList[kCourbesColorStart].farray);
    courbes_colorizer->setColor(courbes_colorizer->nbStops - 1, bqOptionsList[kCourbesColorEnd].farray);
  }
  readSettingsTail(file, this);
  fclose(file);
  textBuffer[0] = 0;
  notify(".");
  return 1;
}
