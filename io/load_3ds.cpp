#include "io/load_3ds.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/options.h"
#include "io/scene_load.h"
#include "model/geometry.h"
#include "model/scene.h"

namespace {

// A face takes its material's diffuse colour and, when the transparency is a
// proportion, the opacity that it leaves.
void paint(Contour* face, const Lib3dsMaterial* material) {
  if (!material) return;
  for (int k = 0; k < 3; k++) face->props.color[k] = material->diffuse[k];
  const float t = material->transparency;
  if (t >= 0.0f && t <= 1.0f) face->props.opacity = 1.0f - t;
}

// Triangles waiting to be merged, with the material of the batch.
class TriangleBatch {
 public:
  explicit TriangleBatch(Groupe* scene) : scene_(scene) {}

  // A triangle of another material (or of none, after one with a material)
  // ends the batch: faces never take a colour that is not their own.
  void add(const float* points, const float* normal, Lib3dsMaterial* material) {
    if (!triangles_.empty() && material != material_) flush();
    if (triangles_.empty()) material_ = material;
    unifyTriangle t;
    std::memcpy(t.points, points, sizeof t.points);
    std::memcpy(t.normal, normal, sizeof t.normal);
    t.used = 0;
    triangles_.push_back(t);
    if (static_cast<int>(triangles_.size()) > k3dsTrianglesBatch) flush();
  }

  // Merges and adds the pending triangles; the next batch starts without a
  // material.
  void flush() {
    const int first = scene_->nbContours;
    if (!triangles_.empty()) scene_->unifyAddTriangles(triangles_.data(), static_cast<int>(triangles_.size()), true);
    for (int i = first; i < scene_->nbContours; i++) paint(&scene_->contours[i], material_);
    triangles_.clear();
    material_ = nullptr;
  }

 private:
  Groupe* scene_;
  std::vector<unifyTriangle> triangles_;
  Lib3dsMaterial* material_ = nullptr;
};

// Frees the file when the reading ends.
struct FileHold {
  Lib3dsFile* file;
  ~FileHold() {
    if (file) lib3ds_file_free(file);
  }
};

}  // namespace

int charge_fichier_3DS(const char* path, Groupe* group) {
  FileHold hold{path ? lib3ds_file_load(path) : nullptr};
  Lib3dsFile* file = hold.file;
  if (!file) return -1;
  long long total = 0;
  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) total += mesh->faces;
  ioLoadTarget target;
  if (total < 1 || !target.open(group, total)) return -1;
  Groupe* scene = target.scene;
  const bool keep = bqOptionsList[kKeep3DSTris].ivalue != 0;
  TriangleBatch batch(scene);
  int outside = 0;
  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
    for (Lib3dsDword f = 0; f < mesh->faces; f++) {
      const Lib3dsFace& face = mesh->faceL[f];
      Lib3dsMaterial* material = face.material[0] ? lib3ds_file_material_by_name(file, face.material) : nullptr;
      float points[9];
      bool inside = true;
      for (int k = 0; k < 3 && inside; k++) {
        const Lib3dsWord i = face.points[k];
        inside = i < mesh->points;
        if (inside) std::memcpy(points + 3 * k, mesh->pointL[i].pos, sizeof(float) * 3);
      }
      if (!inside) {
        outside++;
        continue;
      }
      if (keep) {
        const int index = scene->addContour(points, 3, true);
        if (index >= 0) paint(&scene->contours[index], material);
        continue;
      }
      float plane[4];
      if (CalculerPlan3Points(points, points + 3, points + 6, plane)) batch.add(points, plane, material);
    }
  }
  batch.flush();
  if (outside > 0) {
    fprintf(stderr, "\n charge_fichier_3DS : %i triangles name points that do not exist and were skipped", outside);
    fflush(stderr);
  }
  if (scene->nbContours == target.firstFace) {
    fprintf(stderr, "\n charge_fichier_3DS : no face could be read");
    fflush(stderr);
    return target.fail();
  }
  return target.done();
}
