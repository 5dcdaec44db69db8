/*
 * Turns a 16-bit code into a label the user can read. The table pairs codes with default labels,
 * and those labels are also the keys looked up in the locale strings. Each lookup first brings the
 * localised pointers up to date, then walks the rows to the closing row with code 0. The table is
 * shared and written during lookups.
 */
#include "core/key_labels.h"

#include "core/locale.h"

bqKeyLabel cle_str_liste[] = {
    {100, "Parallel", nullptr},
    {101, "Perspective", nullptr},
    {102, "Isoaire", nullptr},
    {103, "Stereographic", nullptr},
    {104, "Equidistant", nullptr},
    {105, "Orthogonal", nullptr},
    {106, "Solar paths", nullptr},
    {130, "Points", nullptr},
    {131, "Polyline", nullptr},
    {132, "Zone", nullptr},
    {133, "MultiElement", nullptr},
    {161, "Tree(s)", nullptr},
    {162, "Extruded surface", nullptr},
    {160, "Gabarit", nullptr},
    {140, "Sky opening", nullptr},
    {141, "View lengths", nullptr},
    {142, "Visibility", nullptr},
    {143, "Solar access", nullptr},
    {144, "Comfort", nullptr},
    {146, "Wind Risk", nullptr},
    {145, "Accoustic", nullptr},
    {120, "Scene", nullptr},
    {121, "Analysis Element", nullptr},
    {122, "Analysis", nullptr},
    {123, "View", nullptr},
    {126, "Surface properties", nullptr},
    {180, "Gradient", nullptr},
    {181, "Levels", nullptr},
    {182, "Ratios gradient", nullptr},
    {183, "Ratios levels", nullptr},
    {184, "Frame", nullptr},
    {185, "Fill", nullptr},
    {186, "Fill + Frame", nullptr},
    {0, nullptr, nullptr},
};

namespace {

bool localised = false;
unsigned localised_generation = 0;

// The localised labels point into the loaded locale strings: they are looked
// up once, and again only when those strings have been freed, so that a label
// never outlives the text it points to.
void localiseLabels() {
  // Reloading the locale frees the texts that local points to, and the changed generation makes
  // the next lookup replace those pointers before one is read.
  unsigned generation = localStringsGeneration();
  if (localised && generation == localised_generation) return;
  // A label without a translation comes back as its own pointer, so local then equals label.
  for (bqKeyLabel* row = cle_str_liste; row->code != 0; ++row) row->local = getLS(row->label, true);
  localised = true;
  localised_generation = generation;
}

}  // namespace

const char* Key2Str(int code) {
  localiseLabels();
  // Only the low 16 bits count: 65636 becomes 100 and gives the label of code 100.
  uint16_t wanted = static_cast<uint16_t>(code);
  for (const bqKeyLabel* row = cle_str_liste; row->code != 0; ++row)
    if (row->code == wanted) return row->local ? row->local : row->label;
  return "?";
}
