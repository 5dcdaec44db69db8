// The drawing state of the current GL context, read back through glGet and
// glIsEnabled: what the program's drawing of scenes relies on, as names and
// values, so that two readings can be compared and their differences told.
#pragma once

#include <FL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bq_test {

// Takes a snapshot of OpenGL state as a flat list of named entries and tells how two snapshots
// differ. A reading walks three tables in a fixed order (capabilities, integer queries, float
// queries), then appends two light and material colours, turning each result into doubles so that
// one entry type holds them all. The comparison pairs entries by position, so both readings must
// be made with the same `matrices` choice. A GL context has to be current while a reading is
// taken.
struct GlStateEntry {
  std::string name;
  std::vector<double> values;
  // Compared exactly, with no tolerance: GL's ints and floats convert to double without loss, so
  // the same value read twice gives equal entries.
  bool operator==(const GlStateEntry& o) const { return name == o.name && values == o.values; }
};

using GlState = std::vector<GlStateEntry>;

// Reads every entry of the state now; the projection and modelview matrices
// too with `matrices`.
inline GlState readGlState(bool matrices = true) {
  GlState s;
  // Client side: the faces of the view are drawn from vertex arrays.
  const struct {
    const char* name;
    GLenum cap;
  } caps[] = {
      {"vertex array", GL_VERTEX_ARRAY},
      {"colour array", GL_COLOR_ARRAY},
      {"texture coordinate array", GL_TEXTURE_COORD_ARRAY},
      {"normal array", GL_NORMAL_ARRAY},
      {"blend", GL_BLEND},
      {"texture 1D", GL_TEXTURE_1D},
      {"texture 2D", GL_TEXTURE_2D},
      {"depth test", GL_DEPTH_TEST},
      {"lighting", GL_LIGHTING},
      {"light 0", GL_LIGHT0},
      {"colour material", GL_COLOR_MATERIAL},
      {"normalize", GL_NORMALIZE},
      {"cull face", GL_CULL_FACE},
      {"stencil test", GL_STENCIL_TEST},
      {"scissor test", GL_SCISSOR_TEST},
      {"alpha test", GL_ALPHA_TEST},
      {"dither", GL_DITHER},
      {"fog", GL_FOG},
      {"multisample", GL_MULTISAMPLE},
      {"polygon offset fill", GL_POLYGON_OFFSET_FILL},
      {"polygon smooth", GL_POLYGON_SMOOTH},
      {"polygon stipple", GL_POLYGON_STIPPLE},
      {"line smooth", GL_LINE_SMOOTH},
      {"colour logic op", GL_COLOR_LOGIC_OP},
      {"clip plane 0", GL_CLIP_PLANE0},
  };
  // glIsEnabled also answers for the client-side arrays, which is why they can share this table
  // with the server's capabilities.
  for (const auto& c : caps) s.push_back({c.name, {glIsEnabled(c.cap) ? 1.0 : 0.0}});
  const struct {
    const char* name;
    GLenum pname;
    // How many values GL writes for the query. It must not exceed 4, the size of the buffer the
    // loop below passes.
    int count;
  } ints[] = {
      {"blend source", GL_BLEND_SRC, 1},
      {"blend destination", GL_BLEND_DST, 1},
      {"depth function", GL_DEPTH_FUNC, 1},
      {"depth writes", GL_DEPTH_WRITEMASK, 1},
      {"colour writes", GL_COLOR_WRITEMASK, 4},
      {"polygon mode", GL_POLYGON_MODE, 2},
      {"shade model", GL_SHADE_MODEL, 1},
      {"cull face mode", GL_CULL_FACE_MODE, 1},
      {"front face", GL_FRONT_FACE, 1},
      {"stencil function", GL_STENCIL_FUNC, 1},
      {"stencil reference", GL_STENCIL_REF, 1},
      {"stencil pass", GL_STENCIL_PASS_DEPTH_PASS, 1},
      {"draw buffer", GL_DRAW_BUFFER, 1},
      {"read buffer", GL_READ_BUFFER, 1},
      {"pack alignment", GL_PACK_ALIGNMENT, 1},
      {"pack row length", GL_PACK_ROW_LENGTH, 1},
      {"unpack alignment", GL_UNPACK_ALIGNMENT, 1},
      {"unpack row length", GL_UNPACK_ROW_LENGTH, 1},
      {"matrix mode", GL_MATRIX_MODE, 1},
      {"bound 2D texture", GL_TEXTURE_BINDING_2D, 1},
      {"light model two side", GL_LIGHT_MODEL_TWO_SIDE, 1},
      {"viewport", GL_VIEWPORT, 4},
  };
  for (const auto& i : ints) {
    // Zeroed for each query, because glGetIntegerv leaves the buffer untouched on an error: a name
    // the context does not know then reads as 0, not as the previous entry's values.
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(i.pname, v);
    s.push_back({i.name, std::vector<double>(v, v + i.count)});
  }
  const struct {
    const char* name;
    GLenum pname;
    // At most 16 here, enough for a 4 x 4 matrix.
    int count;
  } floats[] = {
      {"line width", GL_LINE_WIDTH, 1},
      {"point size", GL_POINT_SIZE, 1},
      {"polygon offset factor", GL_POLYGON_OFFSET_FACTOR, 1},
      {"polygon offset units", GL_POLYGON_OFFSET_UNITS, 1},
      {"clear colour", GL_COLOR_CLEAR_VALUE, 4},
      {"light model ambient", GL_LIGHT_MODEL_AMBIENT, 4},
      {"projection matrix", GL_PROJECTION_MATRIX, 16},
      {"modelview matrix", GL_MODELVIEW_MATRIX, 16},
  };
  for (const auto& f : floats) {
    // The matrices are left out altogether, not stored as zeros, so the entries that follow them
    // sit two places earlier in the list.
    if (!matrices && (f.pname == GL_PROJECTION_MATRIX || f.pname == GL_MODELVIEW_MATRIX)) continue;
    GLfloat v[16] = {0};
    glGetFloatv(f.pname, v);
    s.push_back({f.name, std::vector<double>(v, v + f.count)});
  }
  // Light and material parameters have query calls of their own, so they cannot go through the
  // tables above.
  GLfloat diffuse[4] = {0}, specular[4] = {0};
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  s.push_back({"light 0 diffuse", std::vector<double>(diffuse, diffuse + 4)});
  s.push_back({"front material specular", std::vector<double>(specular, specular + 4)});
  return s;
}

// The entries that differ between two readings, "name: before -> after"
// each; empty when they are the same.
inline std::vector<std::string> glStateChanges(const GlState& before, const GlState& after) {
  std::vector<std::string> out;
  // Joins the values with single spaces, so a viewport reads "0 0 640 480". %g keeps six
  // significant digits: a float 0.8 widened to double prints as 0.8, without its rounding tail.
  auto text = [](const std::vector<double>& v) {
    std::string t;
    char n[32];
    for (double x : v) {
      snprintf(n, sizeof n, "%s%g", t.empty() ? "" : " ", x);
      t += n;
    }
    return t;
  };
  // Entries beyond the end of the shorter reading are not looked at. If only blending was switched
  // on between the readings, the result is the single line "blend: 0 -> 1".
  for (size_t i = 0; i < before.size() && i < after.size(); i++)
    if (!(before[i] == after[i])) out.push_back(before[i].name + ": " + text(before[i].values) + " -> " + text(after[i].values));
  return out;
}

}  // namespace bq_test
