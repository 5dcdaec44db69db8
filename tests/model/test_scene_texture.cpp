// Textured faces: their images come from the toolkit's shared image list,
// which needs a GL context, and each face holds one reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/scene.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_image.h"

namespace {

// Follows one shared image through the faces that use it, by watching its reference count and the
// number of images the toolkit holds. Setup starts the GL context, then the image list, then
// writes a small picture to a temporary folder. Teardown goes the other way, because the list must
// be emptied while the context its textures belong to still exists.
class SceneTexture : public bq_test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    daz_image_init();
    std::vector<unsigned char> pixels(4 * 4 * 3, 200);
    ASSERT_EQ(PngSaveImage(png().c_str(), pixels.data(), 4, 4, 3, false), 1);
  }
  void TearDown() override {
    daz_image_clean();
    GlTest::TearDown();
  }
  std::string png() const { return tmp.file("wall.png"); }
  bq_test::TempDir tmp;
};

// An upright 2 by 2 square in the plane y = 0, with one texture pair for each of its four corners.
const float kSquare[12] = {0, 0, 0, 2, 0, 0, 2, 0, 2, 0, 0, 2};
const float kUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};

}  // namespace

TEST_F(SceneTexture, FacesShareTheListedImageAndGiveItBackWhenDeleted) {
  {
    // The scene lives in an inner block so that its destructor has released the faces before the
    // final count is read.
    Groupe g(2);
    int a = g.addImage(png().c_str(), kSquare, kUv, 4);
    int b = g.addImage(png().c_str(), kSquare, kUv, 4);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    EXPECT_EQ(g.textured, 1);
    dazImage* image = g.contours[0].texture;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(g.contours[1].texture, image);
    EXPECT_EQ(image->ref_count, 2);
    EXPECT_NE(image->tex_id, 0u);
    ASSERT_NE(g.contours[0].uv, nullptr);
    EXPECT_NE(g.contours[0].uv, kUv) << "the face keeps a copy of its pairs";
    for (int i = 0; i < 8; i++) EXPECT_EQ(g.contours[0].uv[i], kUv[i]);
    // The ring is closed with a fifth point, although only four corners and four pairs were given.
    EXPECT_EQ(g.contours[0].count, 5);

    // A copied face holds a reference of its own.
    Contour copy;
    contourCopy(&copy, &g.contours[0]);
    EXPECT_EQ(image->ref_count, 3);
    contourClear(&copy);
    EXPECT_EQ(image->ref_count, 2);

    EXPECT_EQ(g.delContour(1, true), 1);
    // Two faces held the image; deleting one leaves a single reference, so the image must stay
    // loaded.
    EXPECT_EQ(image->ref_count, 1);
    EXPECT_EQ(nb_allocated_images, 1);
  }
  EXPECT_EQ(nb_allocated_images, 0) << "the last face gave the image back";
}

TEST_F(SceneTexture, MissingImageLeavesAPlainFace) {
  Groupe g(1);
  std::string missing = tmp.file("none.png");
  // Loading is expected to fail here, so whatever it prints is kept out of the test output.
  testing::internal::CaptureStderr();
  int index = g.addImage(missing.c_str(), kSquare, kUv, 4);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(index, 0);
  EXPECT_EQ(g.textured, 0);
  EXPECT_EQ(g.contours[0].texture, nullptr);
  EXPECT_EQ(g.contours[0].uv, nullptr);
  // The result is the texture's id, and 0 when there is no image to use, whether the file is
  // missing or the name is null.
  EXPECT_EQ(contourSetTexture(&g.contours[0], missing.c_str(), kUv), 0u);
  EXPECT_EQ(contourSetTexture(&g.contours[0], nullptr, kUv), 0u);
}

TEST_F(SceneTexture, RetexturingAFaceReplacesItsImageAndPairs) {
  std::string other = tmp.file("roof.png");
  std::vector<unsigned char> pixels(2 * 2 * 3, 50);
  ASSERT_EQ(PngSaveImage(other.c_str(), pixels.data(), 2, 2, 3, false), 1);
  Groupe g(1);
  ASSERT_EQ(g.addImage(png().c_str(), kSquare, kUv, 4), 0);
  // Kept only to compare addresses; the image itself must not be read after the face has given it
  // back.
  dazImage* first = g.contours[0].texture;
  const float uv2[8] = {0.5f, 0.5f, 1, 0.5f, 1, 1, 0.5f, 1};
  unsigned int id = contourSetTexture(&g.contours[0], other.c_str(), uv2);
  ASSERT_NE(id, 0u);
  EXPECT_NE(g.contours[0].texture, first);
  EXPECT_EQ(g.contours[0].texture->tex_id, id);
  EXPECT_EQ(g.contours[0].uv[0], 0.5f);
  // The face held the only reference to the first image, so replacing it takes the count from one
  // to two at most and back to one.
  EXPECT_EQ(nb_allocated_images, 1) << "the first image was given back";
}
