#include "io/surface_types.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bq.h"
#include "core/c_numeric.h"
#include "core/safe_file.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_xml.h"

namespace {

constexpr int kNameMax = 254;

void startElement(void*, const char* name, const char** attributes) {
  if (strcmp(name, "surface_type") == 0) bqParseSurfaceType(attributes, nullptr);
}

bool readFloat(const char** attributes, const char* name, float* out) {
  const char* text = daz_xml_attr_value(name, attributes);
  if (!text || !*text) return false;
  char* end = nullptr;
  const float value = strtof(text, &end);
  if (end == text) return false;
  *out = value;
  return true;
}

}  // namespace

void bqParseSurfaceType(const char** attributes, bqLoadProgressFn progress) {
  const char* raw = daz_xml_attr_value("name", attributes);
  if (!raw || !*raw) return;
  // Converted whole, then cut: a character above 127 takes two bytes before
  // the conversion and one after.
  char* converted = daz_xml_char_value(raw, nullptr, 0);
  if (!converted) return;
  // Cut where a whole character ends: a name read from a UTF-8 file stays
  // UTF-8.
  std::string kept(converted, daz_xml_cut_length(converted, kNameMax));
  free(converted);
  if (kept.empty()) return;
  const char* name = kept.c_str();
  SurfaceProps* props = static_cast<SurfaceProps*>(malloc(sizeof(SurfaceProps)));
  if (!props) return;
  setDefaultSurfaceProps(props);
  const char* vegetal = daz_xml_attr_value("vegetal", attributes);
  if (vegetal && *vegetal) props->vegetal = strtol(vegetal, nullptr, 10) != 0 ? 1 : 0;
  readFloat(attributes, "opacity", &props->opacity);
  readFloat(attributes, "diffusion", &props->diffusion);
  readFloat(attributes, "albedo", &props->albedo);
  readFloat(attributes, "emissivity", &props->emissivity);
  readFloat(attributes, "surf_temp", &props->surf_temp);
  const char* color = daz_xml_attr_value("color", attributes);
  float rgb[3];
  if (color && sscanf(color, "%f,%f,%f", &rgb[0], &rgb[1], &rgb[2]) == 3) memcpy(props->color, rgb, sizeof rgb);
  if (!bqAddGlyphe(kGlypheSurfaceType, name, props)) {
    free(props);
    return;
  }
  if (progress) progress(kGlypheSurfaceType, 0);
}

int bqLoadSurfaceProps(const char* path) {
  FILE* probe = path ? fopen(path, "r") : nullptr;
  if (!probe) return -1;
  fclose(probe);
  bqCNumericScope numbers;
  daz_xml_element_start_handler(startElement);
  // A file that declares UTF-8 is read as UTF-8; older ones, which declare
  // ISO-8859-1 whatever bytes they hold, as they always were: either way the
  // names come back as the bytes written.
  return daz_xml_parse_file(path, daz_xml_file_encoding(path, "ISO-8859-1"));
}

int bqSaveSurfaceProps(const char* path) {
  printf("\n bqSaveSurfaceProps: %s", path ? path : "");
  fflush(stdout);
  bqCNumericScope numbers;
  // The list is written to memory first: its declaration names the encoding
  // of the names it holds.
  char* body = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&body, &size);
  if (memory) {
    fputs("\n<surface_type_list>", memory);
    for (int i = 0; surfacepropsGlyphes && i < surfacepropsGlyphes->count; i++) {
      const Glyphe* entry = &surfacepropsGlyphes->items[i];
      const SurfaceProps* p = static_cast<const SurfaceProps*>(entry->data);
      if (!p) continue;
      // The name is escaped so that it reads back byte for byte.
      fprintf(memory,
              "\n<surface_type name=\"%s\" vegetal=\"%i\" opacity=\"%f\" diffusion=\"%f\" albedo=\"%f\" "
              "emissivity=\"%f\" surf_temp=\"%f\" color=\"%f,%f,%f\"/>",
              daz_xml_exact(entry->title).c_str(), p->vegetal, p->opacity, p->diffusion, p->albedo,
              p->emissivity, p->surf_temp, p->color[0], p->color[1], p->color[2]);
    }
    fputs("\n</surface_type_list>", memory);
    const bool complete = !ferror(memory);
    fclose(memory);
    if (complete && bqSafeSaveXml(path, body, size)) {
      free(body);
      return 1;
    }
  }
  free(body);
  if (Bq) Bq->error("bqSaveSurfaceProps : Unable to open/write Surface Properties file :\n %s", path ? path : "");
  return -1;
}
