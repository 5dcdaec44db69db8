// The scene record, its slot table, faces, materials and workspace attributes.
#include "model/scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/options.h"
#include "model/geometry.h"
#include "scene_test_util.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_xml.h"

using namespace scene_test;

namespace {

// Checks scenes from creation to deletion: how they take and free places in the global table
// Groupes, how faces are stored and removed, and how materials, file names and XML attributes are
// kept. The table, its size MaxNbGroupes and the options are shared by the whole program, so a
// test that touches them has to put them back. Scenes does this for scenes made through groupeNew,
// and optionsInit does it for the options. Other tests build a Groupe on the stack and read its
// fields directly after each call.
const Ring kSquare = flat({0, 0, 10, 0, 10, 10, 0, 10});

// Deletes the scenes a test made, whatever happens to the test.
struct Scenes {
  // These pointers are owned. A test that deletes one of the scenes itself must also erase it from
  // here, or the destructor deletes it a second time.
  std::vector<Groupe*> made;
  Groupe* add(int n) {
    Groupe* g = groupeNew(nullptr, n);
    if (g) made.push_back(g);
    return g;
  }
  ~Scenes() {
    for (Groupe* g : made) delete g;
  }
};

// Without a table the loop condition fails at once and the result is 0, so this can be called
// before the first scene exists.
int occupied() {
  int n = 0;
  for (int i = 0; Groupes && i < MaxNbGroupes; i++) n += Groupes[i] != nullptr;
  return n;
}

}  // namespace

TEST(SceneSlots, TableStartsAtFiftyGrowsByTenAndShrinksToTenWhenEmptied) {
  ASSERT_EQ(Groupes, nullptr) << "another test left scenes behind";
  // Emptying the table leaves the size at 10, as checked further down, so a test that ran earlier
  // could have changed the starting value.
  MaxNbGroupes = 50;  // as at program start
  EXPECT_EQ(groupeNew(nullptr, 0), nullptr);
  EXPECT_EQ(groupeNew(nullptr, -3), nullptr);
  EXPECT_EQ(Groupes, nullptr) << "a refused scene makes no table";
  {
    Scenes s;
    for (int i = 0; i < 50; i++) {
      Groupe* g = s.add(1);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->slot, i);
      EXPECT_EQ(Groupes[i], g);
    }
    EXPECT_EQ(MaxNbGroupes, 50);
    // Fifty scenes fill slots 0 to 49 exactly. The table grows only when a request finds no free
    // slot: 50 + 10 = 60, with the new scene in slot 50 and slots 51 to 59 null.
    Groupe* g51 = s.add(1);
    ASSERT_NE(g51, nullptr);
    EXPECT_EQ(g51->slot, 50);
    EXPECT_EQ(MaxNbGroupes, 60);
    for (int i = 51; i < 60; i++) EXPECT_EQ(Groupes[i], nullptr);

    // A freed slot is the first one taken again.
    delete s.made[7];
    s.made.erase(s.made.begin() + 7);
    EXPECT_EQ(Groupes[7], nullptr);
    EXPECT_EQ(s.add(3)->slot, 7);
    // 51 scenes, one deleted and one added, so the count is unchanged and the table did not grow
    // for the replacement.
    EXPECT_EQ(occupied(), 51);
  }
  // The closing brace above ran the destructor of Scenes, so the last scene has just gone and
  // taken the table with it.
  EXPECT_EQ(Groupes, nullptr);
  EXPECT_EQ(MaxNbGroupes, 10);
  {
    Scenes s;
    Groupe* g = s.add(1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->slot, 0);
    EXPECT_EQ(MaxNbGroupes, 10);
    // Ten more scenes make eleven. The first ten fill slots 0 to 9, and the eleventh forces the
    // step from 10 to 20 and lands in slot 10.
    for (int i = 1; i < 11; i++) s.add(1);
    EXPECT_EQ(MaxNbGroupes, 20);
    EXPECT_EQ(s.made.back()->slot, 10);
  }
  EXPECT_EQ(Groupes, nullptr);
}

TEST(SceneSlots, GroupeNewOnAGroupMakesRoomWithoutMovingIt) {
  Scenes s;
  Groupe* g = s.add(2);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->capacity, 2);
  // With an existing scene as first argument, the number asks for room for that many further
  // faces. The scene is empty with two places, so one more already fits.
  EXPECT_EQ(groupeNew(g, 1), g);
  EXPECT_EQ(g->capacity, 2) << "room enough: nothing changes";
  ASSERT_GE(g->addContour(kSquare.data(), 4, true), 0);
  EXPECT_EQ(groupeNew(g, 5), g);
  // One face is stored and five more are asked for, which exceeds the two places. The new size is
  // the faces in use, plus the request, plus 200 spare: 206.
  EXPECT_EQ(g->capacity, 1 + 5 + 200);
  // The same scene came back, so enlarging it must not take a second slot.
  EXPECT_EQ(occupied(), 1);
}

TEST(SceneRecord, NewSceneTakesItsDefaultsAndTheSiteFromTheOptions) {
  // Options are global. They are reset here for known starting values and again at the end, so
  // that the values set below do not reach other tests.
  optionsInit();
  bqSetOption(kLatitude, 45.5f);
  bqSetOption(kLongitude, -3.25f);
  bqSetOption(kAltitude, 120.0f);
  bqSetOption(kSunriseHindrance, 2.0f);
  bqSetOption(kSunsetHindrance, 4.0f);
  bqSetOption(kGMTOffset, -5);
  bqSetOption(kDaylightSavingStart, 80);
  bqSetOption(kDaylightSavingEnd, 300);
  // The constructor turns a request for 0 places into 1, whereas groupeNew refuses 0.
  Groupe g(0);
  EXPECT_EQ(g.capacity, 1);
  EXPECT_EQ(g.nbContours, 0);
  EXPECT_EQ(g.contours[0].count, 0);
  EXPECT_EQ(g.contours[0].points, nullptr);
  EXPECT_EQ(g.file, nullptr);
  EXPECT_EQ(g.lastZ, -999999.0f);
  EXPECT_EQ(g.unitsPerMeter, 1.0f);
  EXPECT_EQ(g.bsp, nullptr);
  EXPECT_EQ(g.view.code, 100);
  // The empty box is inside out, its lows very large and its highs very small, so the first face
  // added replaces both whatever its coordinates.
  EXPECT_EQ(g.box[0], 1e8f);
  EXPECT_EQ(g.box[5], -1e8f);
  EXPECT_EQ(g.modified, 0);
  EXPECT_EQ(g.textured, 0);
  EXPECT_FLOAT_EQ(g.site.latitude, 45.5f);
  EXPECT_FLOAT_EQ(g.site.longitude, -3.25f);
  EXPECT_FLOAT_EQ(g.site.altitude, 120.0f);
  EXPECT_FLOAT_EQ(g.site.hindranceSunrise, 2.0f);
  EXPECT_FLOAT_EQ(g.site.hindranceSunset, 4.0f);
  EXPECT_EQ(g.site.gmtOffset, -5);
  EXPECT_EQ(g.site.dlsFrom, 80);
  EXPECT_EQ(g.site.dlsTo, 300);
  Groupe big(7);
  // Places are numbered from the start, before they hold a face.
  for (int i = 0; i < 7; i++) EXPECT_EQ(big.contours[i].index, i);
  optionsInit();
}

TEST(SceneRecord, DefaultSurfacePropertiesFollowTheOptions) {
  optionsInit();
  bqSetOption(kAlbedoGlobal, 0.42f);
  const float colour[8] = {0.1f, 0.2f, 0.3f, 1, 0, 0, 0, 0};
  bqSetOption(kVcColorStart, colour);
  SurfaceProps p;
  // Filling the record with a non-zero pattern makes a field that was left unset show up, where
  // zeroed memory could pass for a real default.
  std::memset(&p, 0x55, sizeof(p));
  setDefaultSurfaceProps(&p);
  EXPECT_EQ(p.vegetal, 0);
  EXPECT_EQ(p.opacity, 1.0f);
  EXPECT_EQ(p.diffusion, 0.0f);
  EXPECT_FLOAT_EQ(p.albedo, 0.42f);
  EXPECT_FLOAT_EQ(p.emissivity, 0.95f);
  EXPECT_FLOAT_EQ(p.surf_temp, 23.0f);
  EXPECT_FLOAT_EQ(p.color[0], 0.1f);
  EXPECT_FLOAT_EQ(p.color[1], 0.2f);
  EXPECT_FLOAT_EQ(p.color[2], 0.3f);
  optionsInit();
}

TEST(SceneFaces, AddedFacesAreClosedRingsWithPlaneBoxAndIndex) {
  struct Case {
    const char* what;
    Ring points;
    bool validate;
    // The count includes the closing point, so a square given as 4 points is stored as 5.
    int count;  // stored ring count, 0 when refused
  };
  Ring withRepeat = kSquare;
  // Five points whose last equals the first. The ring must not be closed twice, so 5 are stored
  // and not 6.
  withRepeat.insert(withRepeat.end(), {0, 0, 0});
  // Six points. Cleaning removes (5,0), which lies on an edge, and the second (10,0), leaving 4 +
  // 1 = 5; uncleaned, all six stay and the count is 6 + 1 = 7.
  Ring messy = flat({0, 0, 5, 0, 10, 0, 10, 0, 10, 10, 0, 10});  // mid-edge point, repeat
  const Case cases[] = {
      {"square", kSquare, true, 5},
      {"square given with its closing repeat", withRepeat, true, 5},
      {"repeated corner and mid-edge point are cleaned", messy, true, 5},
      {"kept as given without cleaning", messy, false, 7},
      {"triangle", flat({0, 0, 1, 0, 0, 1}), true, 4},
      {"two points", flat({0, 0, 1, 0}), true, 0},
      {"collinear points give no face", flat({0, 0, 1, 0, 2, 0, 3, 0}), true, 0},
      {"collinear, not cleaned, has no plane", flat({0, 0, 1, 0, 2, 0, 3, 0}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scene for each case, so that the index is 0 and the scene's box can be compared with
    // that of its one face.
    Groupe g(1);
    int n = int(c.points.size() / 3);
    int index = g.addContour(c.points.data(), n, c.validate);
    if (c.count == 0) {
      // A refused face returns -1 and uses up no place.
      EXPECT_EQ(index, -1);
      EXPECT_EQ(g.nbContours, 0);
      continue;
    }
    ASSERT_EQ(index, 0);
    const Contour& f = g.contours[0];
    EXPECT_EQ(f.count, c.count);
    EXPECT_EQ(f.index, 0);
    // The closing point is an exact copy of the first, hence the comparison without tolerance.
    for (int k = 0; k < 3; k++) EXPECT_EQ(f.points[3 * (f.count - 1) + k], f.points[k]);
    EXPECT_NEAR(std::sqrt(f.plane[0] * f.plane[0] + f.plane[1] * f.plane[1] + f.plane[2] * f.plane[2]),
                1.0, 1e-5);
    for (int k = 0; k < f.count; k++) EXPECT_NEAR(planeDist(f.points + 3 * k, f.plane), 0, 1e-4);
    EXPECT_EQ(f.convex, 1);
    EXPECT_EQ(f.source, nullptr);
    EXPECT_EQ(f.texture, nullptr);
    EXPECT_EQ(f.material, nullptr);
    EXPECT_EQ(f.props.opacity, 1.0f);
    for (int k = 0; k < 3; k++) {
      // The centre is the middle of the box and not the mean of the corners: for the triangle it
      // is (0.5, 0.5), not (1/3, 1/3).
      EXPECT_FLOAT_EQ(f.centre[k], (f.box[k] + f.box[k + 3]) / 2);
      EXPECT_EQ(g.box[k], f.box[k]);
      EXPECT_EQ(g.box[k + 3], f.box[k + 3]);
    }
    // The radius reaches from the centre to a corner of the box. For the 10 by 10 square that is
    // the root of 50, about 7.07.
    EXPECT_NEAR(f.radius, DistancePoints(f.box, f.centre), 1e-5);
    EXPECT_EQ(g.modified, 0) << "loading faces is no change";
  }
}

TEST(SceneFaces, PlaneFollowsTheRingOrientationAndConcaveFacesAreFlagged) {
  Groupe g(2);
  // An L at height 2, counterclockwise seen from above, with its inward corner at (1,1).
  Ring l = flat({0, 0, 4, 0, 4, 1, 1, 1, 1, 4, 0, 4}, 2);
  ASSERT_EQ(g.addContour(l.data(), 6, true), 0);
  Ring r = reversed(l);
  ASSERT_EQ(g.addContour(r.data(), 6, true), 1);
  EXPECT_NEAR(g.contours[0].plane[2], 1, 1e-6);
  // The plane holds a normal and an offset that sum to zero on the face. With normal (0,0,1) and z
  // = 2 the offset is -2; reversing the ring negates both.
  EXPECT_NEAR(g.contours[0].plane[3], -2, 1e-5);
  EXPECT_NEAR(g.contours[1].plane[2], -1, 1e-6);
  EXPECT_NEAR(g.contours[1].plane[3], 2, 1e-5);
  EXPECT_EQ(g.contours[0].convex, 0);
  EXPECT_EQ(g.contours[1].convex, 0);
}

TEST(SceneFaces, FullArrayGrowsByFourHundredAndKeepsTheFaces) {
  Groupe g(1);
  ASSERT_EQ(g.addContour(kSquare.data(), 4, true), 0);
  // Growing moves the face records but not the point arrays they own, so this pointer must stay
  // the same.
  float* first = g.contours[0].points;
  Ring up = flat({0, 0, 10, 0, 10, 10, 0, 10}, 5);
  ASSERT_EQ(g.addContour(up.data(), 4, true), 1);
  EXPECT_EQ(g.capacity, 401);
  EXPECT_EQ(g.contours[0].points, first);
  EXPECT_EQ(g.contours[1].points[2], 5);
  for (int i = 0; i < g.capacity; i++) ASSERT_EQ(g.contours[i].index, i);
  // Two faces plus ten fit in 401 places, so extend allocates nothing and returns the present
  // capacity.
  EXPECT_EQ(g.extend(10), 401);
}

// Moving the faces to a larger array drops the tree that points into the
// old one, or, when asked, takes it along: every face it lists is then one
// of the scene's, where they now are.
TEST(SceneFaces, GrowingTheArrayDropsTheTreeThatPointsIntoItOrTakesItAlong) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "taken along" : "dropped");
    Groupe g(2);
    ASSERT_GE(g.addContour(kSquare.data(), 4, true), 0);
    Ring up = flat({0, 0, 10, 0, 10, 10, 0, 10}, 5);
    ASSERT_GE(g.addContour(up.data(), 4, true), 0);
    bspTreeCreate(&g);
    bspNode* tree = g.bsp;
    ASSERT_NE(tree, nullptr);
    const Contour* before = g.contours;
    // Both places are taken, so a request for five more has to move the array.
    ASSERT_GT(g.extend(5, keep), 2);
    // If the array had not moved, the old pointers would still be good and the checks below would
    // prove nothing.
    ASSERT_NE(g.contours, before);
    if (!keep) {
      EXPECT_EQ(g.bsp, nullptr);
      // The tree chains faces through their next field, so dropping it must also clear those
      // links.
      for (int i = 0; i < g.nbContours; i++) EXPECT_EQ(g.contours[i].next, nullptr);
      continue;
    }
    ASSERT_EQ(g.bsp, tree);
    std::set<const bspFace*> listed;
    std::vector<bspNode*> nodes = {tree};
    while (!nodes.empty()) {
      bspNode* n = nodes.back();
      nodes.pop_back();
      // A face cut by the tree is listed as pieces whose source is the whole face; an uncut face
      // has no source and stands for itself.
      for (bspFace* f = n->faces; f; f = f->next) listed.insert(f->source ? f->source : f);
      for (bspNode* c : {n->negative, n->positive})
        if (c) nodes.push_back(c);
    }
    // Comparing whole sets catches both an address left over from the old array and a face missing
    // from the tree.
    EXPECT_EQ(listed, (std::set<const bspFace*>{&g.contours[0], &g.contours[1]}));
  }
}

TEST(SceneFaces, DeletingFacesShiftsRenumbersAndMarksTheSceneChanged) {
  Groupe g(4);
  for (int z = 0; z < 4; z++) {
    Ring r = flat({0, 0, 1, 0, 1, 1, 0, 1}, float(z));
    ASSERT_EQ(g.addContour(r.data(), 4, true), z);
  }
  EXPECT_EQ(g.delContour(1, false), 4) << "clearing keeps the place";
  EXPECT_EQ(g.contours[1].count, 0);
  EXPECT_EQ(g.contours[1].points, nullptr);
  EXPECT_EQ(g.modified, 1);
  // Passing true closes the gap: the faces at heights 2 and 3 move down to places 1 and 2, and
  // their index fields must follow.
  EXPECT_EQ(g.delContour(1, true), 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(g.contours[i].index, i);
  EXPECT_EQ(g.contours[1].points[2], 2);
  EXPECT_EQ(g.contours[2].points[2], 3);
  EXPECT_EQ(g.contours[3].points, nullptr) << "the vacated place holds no copy";
  // An index outside the faces changes nothing and returns the current count.
  EXPECT_EQ(g.delContour(9, true), 3);
  EXPECT_EQ(g.delContour(-1, true), 3);

  // Saved before the call, because the shift overwrites this record and remContour does not free
  // the points.
  float* kept = g.contours[0].points;
  EXPECT_EQ(g.remContour(0), 2);
  EXPECT_EQ(g.contours[0].points[2], 2);
  std::free(kept);  // the caller of remContour owns the removed face's arrays
}

TEST(SceneFaces, DeletingTheSelectionRecomputesTheBoxAndRebuildsTheTree) {
  Groupe g(4);
  for (int z = 0; z < 4; z++) {
    Ring r = flat({0, 0, 1, 0, 1, 1, 0, 1}, float(z));
    ASSERT_GE(g.addContour(r.data(), 4, true), 0);
  }
  EXPECT_FALSE(g.delSelection());
  EXPECT_EQ(g.nbContours, 4);
  bspTreeCreate(&g);
  // The lowest and the highest face are chosen so that both ends of the box must shrink, from 0..3
  // to 1..2.
  g.contours[0].selected = 1;
  g.contours[3].selected = 1;
  EXPECT_TRUE(g.delSelection());
  ASSERT_EQ(g.nbContours, 2);
  EXPECT_EQ(g.contours[0].points[2], 1);
  EXPECT_EQ(g.contours[1].points[2], 2);
  EXPECT_EQ(g.box[2], 1);
  EXPECT_EQ(g.box[5], 2);
  EXPECT_EQ(g.modified, 1);
  // The tree now holds exactly the remaining faces (or their pieces), the
  // lower one painted first when seen from above.
  ASSERT_NE(g.bsp, nullptr);
  std::vector<const Contour*> seen;
  // The callback captures nothing and so cannot name the local vector; a static pointer is within
  // its reach.
  static std::vector<const Contour*>* sink;
  sink = &seen;
  const float eye[3] = {0.25f, 0.25f, 10};
  bspTreeTraverse(g.bsp, eye, [](bspFace* f) {
    sink->push_back(f->source ? f->source : static_cast<Contour*>(f));
  });
  ASSERT_FALSE(seen.empty());
  for (const Contour* c : seen) EXPECT_TRUE(c == &g.contours[0] || c == &g.contours[1]);
  EXPECT_EQ(seen.front(), &g.contours[0]);
  EXPECT_EQ(seen.back(), &g.contours[1]);
}

TEST(SceneFaces, CopiedFacesOwnTheirArrays) {
  Groupe g(1);
  ASSERT_EQ(g.addContour(kSquare.data(), 4, true), 0);
  Contour copy;
  contourCopy(&copy, &g.contours[0]);
  EXPECT_NE(copy.points, g.contours[0].points);
  EXPECT_EQ(copy.count, 5);
  // Five stored points of three floats each make 15.
  EXPECT_EQ(std::memcmp(copy.points, g.contours[0].points, sizeof(float) * 15), 0);
  EXPECT_EQ(std::memcmp(copy.plane, g.contours[0].plane, sizeof(copy.plane)), 0);
  contourClear(&copy);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(g.contours[0].points[3], 10);  // still readable (checked by the sanitizers)
}

TEST(SceneMaterials, FacesKeepValidMaterialsWhileMoreAreAdded) {
  Groupe g(1);
  ASSERT_EQ(g.addContour(kSquare.data(), 4, true), 0);
  _Material red{};
  std::strcpy(red.name, "red");
  red.color[0] = 1;
  red.color[3] = 1;
  EXPECT_EQ(g.addMaterial(&red), 0);
  // The face keeps a bare pointer to the material, so the 299 additions below must not move the
  // ones already stored.
  g.contours[0].material = g.findMaterial("red");
  ASSERT_NE(g.contours[0].material, nullptr);
  for (int i = 1; i < 300; i++) {
    _Material m{};
    std::snprintf(m.name, sizeof(m.name), "m%d", i);
    m.color[1] = float(i);
    ASSERT_EQ(g.addMaterial(&m), i);
  }
  EXPECT_EQ(g.nbMaterials, 300);
  EXPECT_EQ(g.contours[0].material, g.findMaterial("red"));
  EXPECT_STREQ(g.contours[0].material->name, "red");
  EXPECT_EQ(g.contours[0].material->color[0], 1.0f);
  ASSERT_NE(g.findMaterial("m299"), nullptr);
  EXPECT_EQ(g.findMaterial("m299")->color[1], 299.0f);
  EXPECT_EQ(g.findMaterial("Red"), nullptr) << "names compare exactly";
  // The last name added is m299, so a search that compared only the beginning would wrongly match
  // here.
  EXPECT_EQ(g.findMaterial("m2999"), nullptr);
  EXPECT_EQ(g.findMaterial(nullptr), nullptr);
  EXPECT_EQ(g.addMaterial(nullptr), -1);
}

TEST(SceneRecord, FileNameAndLookUpByName) {
  Scenes s;
  Groupe* a = s.add(1);
  Groupe* b = s.add(1);
  a->filename("/data/a.urb");
  b->filename("/data/b.urb");
  EXPECT_STREQ(a->file, "/data/a.urb");
  EXPECT_EQ(groupeFind("/data/b.urb"), b);
  EXPECT_EQ(groupeFind("/data/c.urb"), nullptr);
  EXPECT_EQ(groupeFind(nullptr), nullptr);
  b->filename(nullptr);
  EXPECT_EQ(b->file, nullptr);
  // The search now passes a scene whose file is null and has to step over it.
  EXPECT_EQ(groupeFind("/data/b.urb"), nullptr);
}

namespace {
// The handler has no other way to learn which scene to fill, so this must be set before the parse
// starts.
Groupe* parsed = nullptr;
std::string parsedFile;
void onModel(void*, const char* name, const char** attributes) {
  // The handler is called for the enclosing bqw element too, which carries no scene attributes.
  if (std::strcmp(name, "model") != 0) return;
  const char* f = daz_xml_attr_value("file", attributes);
  parsedFile = f ? f : "";
  parsed->parseXmlAttr(attributes);
}
}  // namespace

TEST(SceneWorkspace, ModelElementReadsBackWhatWasWritten) {
  bq_test::TempDir dir;
  Groupe out(1);
  // The ampersand, quotes and angle brackets have meaning in XML, so the name survives only if
  // writing escapes them and reading undoes it.
  out.filename("/tmp/a & b/\"q\" <1>.urb");
  out.unitsPerMeter = 0.5f;
  out.site = {48.25f, 2.5f, 35.0f, 3.0f, 6.5f, 1, 87, 304};
  std::string path = dir.file("w.xml");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // writeXml writes the model element alone; the declaration and root element around it make the
  // file a document that can be parsed.
  std::fputs("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw>", f);
  out.writeXml(f);
  std::fputs("\n</bqw>\n", f);
  // Output is buffered, so the file must be closed before it is read back.
  std::fclose(f);
  std::string text = bq_test::readFile(path);
  EXPECT_NE(text.find("\n<model file="), std::string::npos);
  EXPECT_NE(text.find("\n\t unitsPerMeter=\"0.500000\""), std::string::npos);
  EXPECT_NE(text.find("gmtOffset=\"1\" dlsFrom=\"87\" dlsTo=\"304\"/>"), std::string::npos);

  Groupe in(1);
  parsed = &in;
  daz_xml_element_start_handler(onModel);
  ASSERT_EQ(daz_xml_parse_file(path.c_str(), "ISO-8859-1"), 1);
  EXPECT_EQ(parsedFile, "/tmp/a & b/\"q\" <1>.urb");
  EXPECT_FLOAT_EQ(in.unitsPerMeter, 0.5f);
  EXPECT_FLOAT_EQ(in.site.latitude, 48.25f);
  EXPECT_FLOAT_EQ(in.site.longitude, 2.5f);
  EXPECT_FLOAT_EQ(in.site.altitude, 35.0f);
  EXPECT_FLOAT_EQ(in.site.hindranceSunrise, 3.0f);
  EXPECT_FLOAT_EQ(in.site.hindranceSunset, 6.5f);
  EXPECT_EQ(in.site.gmtOffset, 1);
  EXPECT_EQ(in.site.dlsFrom, 87);
  EXPECT_EQ(in.site.dlsTo, 304);
}

TEST(SceneWorkspace, AbsentOrEmptyAttributesKeepTheirValuesAndIntsReadHex) {
  Groupe g(1);
  g.unitsPerMeter = 3;
  g.site.latitude = 10;
  g.site.dlsFrom = 5;
  // Names and values alternate up to a null. The empty unitsPerMeter leaves 3 and the absent
  // latitude leaves 10, while 0x10 is read as 16.
  const char* attrs[] = {"file", "x.urb", "unitsPerMeter", "", "dlsTo", "0x10",
                         "gmtOffset", "-2", "longitude", "7.5", nullptr};
  g.parseXmlAttr(attrs);
  EXPECT_EQ(g.unitsPerMeter, 3);
  EXPECT_EQ(g.site.latitude, 10);
  EXPECT_EQ(g.site.dlsFrom, 5);
  EXPECT_EQ(g.site.dlsTo, 16);
  EXPECT_EQ(g.site.gmtOffset, -2);
  EXPECT_EQ(g.site.longitude, 7.5f);
  g.parseXmlAttr(nullptr);
  EXPECT_EQ(g.site.dlsTo, 16);
}

// The last faces added can be dropped, their places made empty again.
TEST(SceneFaces, TheLastFacesAddedCanBeDropped) {
  Groupe g(2);
  ASSERT_GE(g.addContour(kSquare.data(), 4, true), 0);
  Ring up = flat({0, 0, 10, 0, 10, 10, 0, 10}, 5);
  ASSERT_GE(g.addContour(up.data(), 4, true), 0);
  Ring high = flat({0, 0, 1, 0, 1, 1}, 9);
  ASSERT_EQ(g.addContour(high.data(), 3, true), 2);
  // Faces 1 and 2 go and face 0 stays. The emptied places lose their points but keep their index,
  // ready for the next face.
  g.dropFacesFrom(1);
  EXPECT_EQ(g.nbContours, 1);
  EXPECT_EQ(g.contours[1].points, nullptr);
  EXPECT_EQ(g.contours[2].points, nullptr);
  EXPECT_EQ(g.contours[2].index, 2);
  EXPECT_EQ(g.contours[0].points[2], 0) << "the faces before stay";
  g.dropFacesFrom(5);
  EXPECT_EQ(g.nbContours, 1) << "nothing past the count";
}
