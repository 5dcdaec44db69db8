#include "io/load_vrml.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/scene_load.h"
#include "model/geometry.h"
#include "model/scene.h"

namespace {

// ---- Tokens ----

enum VrmlToken { kVrmlEnd, kVrmlWord, kVrmlString, kVrmlOpenBrace, kVrmlCloseBrace, kVrmlOpenList, kVrmlCloseList };

// The token stream of a VRML file: words, strings, braces and brackets;
// commas separate like blanks and '#' comments run to the end of the line.
class VrmlLexer {
 public:
  explicit VrmlLexer(FILE* file) : file_(file) {}

  VrmlToken next() {
    if (pushed_) {
      pushed_ = false;
      return last_;
    }
    last_ = read();
    return last_;
  }
  // The last token comes again from the next call.
  void pushBack() { pushed_ = true; }
  // The last word (bounded; the rest of a longer word is dropped).
  const char* word() const { return word_; }

 private:
  static bool separates(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ',';
  }
  static bool ends(int c) {
    return c == EOF || separates(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == '#' || c == '"';
  }

  VrmlToken read() {
    word_[0] = 0;
    int c;
    for (;;) {
      c = getc_unlocked(file_);
      if (c == '#') {
        while (c != EOF && c != '\n' && c != '\r') c = getc_unlocked(file_);
      }
      if (c == EOF) return kVrmlEnd;
      if (!separates(c)) break;
    }
    switch (c) {
      case '{': return kVrmlOpenBrace;
      case '}': return kVrmlCloseBrace;
      case '[': return kVrmlOpenList;
      case ']': return kVrmlCloseList;
      case '"':
        // Strings (urls, descriptions) are passed over whole.
        while ((c = getc_unlocked(file_)) != EOF && c != '"')
          if (c == '\\') getc_unlocked(file_);
        return kVrmlString;
      default: break;
    }
    int n = 0;
    while (!ends(c)) {
      if (n < static_cast<int>(sizeof word_) - 1) word_[n++] = static_cast<char>(c);
      c = getc_unlocked(file_);
    }
    word_[n] = 0;
    if (c != EOF) ungetc(c, file_);
    return kVrmlWord;
  }

  FILE* file_;
  char word_[256];
  VrmlToken last_ = kVrmlEnd;
  bool pushed_ = false;
};

bool isWord(const char* word, const char* a, const char* b) {
  return std::strcmp(word, a) == 0 || std::strcmp(word, b) == 0;
}

// ---- Reading ----

// One pass over the file. The counting pass sizes the scene; the building
// pass adds the faces.
class VrmlPass {
 public:
  // `version1`: a VRML 1.0 file, whose transform nodes act on the nodes
  // that follow them.
  VrmlPass(FILE* file, Groupe* scene, bool version1) : lex_(file), scene_(scene), version1_(version1) {}

  // False when memory fails.
  bool run();

  long long faces = 0;       // faces given by the coordIndex lists
  long long largestList = 0;  // points of the largest coordinate list
  int dropped = 0;           // faces that name points that do not exist
  int notNumbers = 0;        // faces on a point whose coordinates are not numbers
  int transforms = 0;        // transforms that would move faces of the file

 private:
  enum Pending { kNone, kSet, kCoordinates, kTexture, kTransform };

  // A transform node: a VRML 2.0 Transform groups its children; the VRML 1.0
  // nodes (Transform, Translation, Rotation, Scale, MatrixTransform) act on
  // what follows them in their group. Transforms are not applied: one that
  // moves, turns or scales faces of the file is counted, so that the user is
  // told the faces are not where the file puts them.
  struct OpenTransform {
    int depth;              // of its fields
    bool moves = false;     // not the identity
    bool children = false;  // a grouping node (VRML 2.0)
    bool faces = false;     // faces were read inside it
  };
  struct FollowingTransform {
    int scope;  // depth of the group whose later nodes it acts on
    bool faces = false;
  };

  bool endOfFile();
  void transformField(const char* name);
  void closeTransform();
  void endScope();
  void facesRead();

  bool readPoints(bool keep);
  bool readIndices(bool keep);
  bool endSet();
  bool addFace(const int* indices, int n);
  bool flush();

  VrmlLexer lex_;
  Groupe* scene_;  // null while counting
  bool version1_;
  ioFloatStack points_;  // the current coordinates (building pass)
  long long pointCount_ = 0;
  std::vector<int> indices_;  // the set's coordIndex list
  std::vector<unifyTriangle> triangles_;
  std::vector<int> face_;
  ioFloatStack facePoints_;
  int depth_ = 0, setDepth_ = -1, coordDepth_ = -1, textureDepth_ = -1;
  Pending pending_ = kNone;
  std::vector<OpenTransform> open_;
  std::vector<FollowingTransform> following_;
};

bool VrmlPass::run() {
  for (;;) {
    switch (lex_.next()) {
      case kVrmlEnd:
        return endOfFile();
      case kVrmlWord: {
        const char* w = lex_.word();
        Pending p = kNone;
        if (isWord(w, "IndexedFaceSet", "IndexedLineSet")) p = kSet;
        else if (isWord(w, "Coordinate", "Coordinate3")) p = kCoordinates;
        else if (isWord(w, "TextureCoordinate", "TextureCoordinate2")) p = kTexture;
        else if (isWord(w, "Transform", "MatrixTransform") || isWord(w, "Translation", "Rotation") ||
                 std::strcmp(w, "Scale") == 0)
          p = kTransform;
        else if (std::strcmp(w, "point") == 0) {
          if (!readPoints(textureDepth_ < 0)) return false;
        } else if (std::strcmp(w, "coordIndex") == 0) {
          if (!readIndices(setDepth_ >= 0 && depth_ == setDepth_)) return false;
        } else if (!open_.empty() && open_.back().depth == depth_) {
          transformField(w);
        }
        pending_ = p;
        break;
      }
      case kVrmlOpenBrace:
        depth_++;
        if (pending_ == kSet && setDepth_ < 0) {
          setDepth_ = depth_;
          indices_.clear();
        } else if (pending_ == kCoordinates && coordDepth_ < 0) {
          coordDepth_ = depth_;
        } else if (pending_ == kTexture && textureDepth_ < 0) {
          textureDepth_ = depth_;
        } else if (pending_ == kTransform) {
          open_.push_back(OpenTransform{depth_, false, !version1_, false});
        }
        pending_ = kNone;
        break;
      case kVrmlCloseBrace:
        if (depth_ == textureDepth_) textureDepth_ = -1;
        if (depth_ == coordDepth_) coordDepth_ = -1;
        if (depth_ == setDepth_) {
          setDepth_ = -1;
          if (!endSet()) return false;
        }
        if (!open_.empty() && open_.back().depth == depth_) closeTransform();
        if (depth_ > 0) depth_--;
        endScope();
        pending_ = kNone;
        break;
      default:
        pending_ = kNone;
        break;
    }
  }
}

// The value of a word that begins as a number.
bool numberWord(const char* w, double* v) {
  const char c = w[0];
  if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
  char* end = nullptr;
  *v = std::strtod(w, &end);
  return end != w;
}

// The numbers of a field: a bracketed list, or one single value of `single`
// numbers. In a list every word takes its place: a word that is not a number
// (nan, inf, a stray word) is handed on as NaN, so that the values after it
// keep their positions. A brace ends a list that was never closed.
template <class Store>
void readNumbers(VrmlLexer& lex, int single, Store store) {
  VrmlToken t = lex.next();
  double v;
  if (t == kVrmlWord) {
    for (int i = 0; i < single; i++) {
      if (i > 0) t = lex.next();
      if (t != kVrmlWord || !numberWord(lex.word(), &v)) {
        lex.pushBack();
        return;
      }
      store(v);
    }
    return;
  }
  if (t != kVrmlOpenList) {
    lex.pushBack();
    return;
  }
  while ((t = lex.next()) != kVrmlCloseList) {
    if (t == kVrmlEnd || t == kVrmlOpenBrace || t == kVrmlCloseBrace) {
      lex.pushBack();
      return;
    }
    if (t == kVrmlWord) store(numberWord(lex.word(), &v) ? v : NAN);
  }
}

bool nearly(double a, double b) { return std::fabs(a - b) <= 1e-6; }

// A field of the innermost open transform node: whether it moves, turns or
// scales. A centre or a scale orientation does nothing on its own.
void VrmlPass::transformField(const char* name) {
  OpenTransform& t = open_.back();
  std::vector<double> v;
  auto store = [&v](double x) { v.push_back(x); };
  if (std::strcmp(name, "translation") == 0) {
    readNumbers(lex_, 3, store);
    for (double x : v) t.moves = t.moves || !nearly(x, 0.0);
  } else if (std::strcmp(name, "scale") == 0 || std::strcmp(name, "scaleFactor") == 0) {
    readNumbers(lex_, 3, store);
    for (double x : v) t.moves = t.moves || !nearly(x, 1.0);
  } else if (std::strcmp(name, "rotation") == 0) {
    readNumbers(lex_, 4, store);
    if (v.size() == 4) {
      const bool axis = !nearly(v[0], 0.0) || !nearly(v[1], 0.0) || !nearly(v[2], 0.0);
      t.moves = t.moves || (axis && !nearly(std::remainder(v[3], 2 * M_PI), 0.0));
    }
  } else if (std::strcmp(name, "matrix") == 0) {
    readNumbers(lex_, 16, store);
    for (size_t i = 0; i < v.size() && i < 16; i++) t.moves = t.moves || !nearly(v[i], i % 5 == 0 ? 1.0 : 0.0);
  }
}

// The end of the file closes every node left open: a face set gives its
// faces, and a transform that would have moved some of them is counted.
bool VrmlPass::endOfFile() {
  if (setDepth_ >= 0) {
    setDepth_ = -1;
    if (!endSet()) return false;
  }
  for (; !open_.empty(); open_.pop_back())
    if (open_.back().moves && open_.back().faces) transforms++;
  depth_ = -1;
  endScope();
  return true;
}

// A grouping transform has acted on its children; a VRML 1.0 one acts from
// now on, on the later nodes of its group.
void VrmlPass::closeTransform() {
  const OpenTransform t = open_.back();
  open_.pop_back();
  if (!t.moves) return;
  if (t.children) {
    if (t.faces) transforms++;
  } else {
    following_.push_back(FollowingTransform{depth_ - 1});
  }
}

// The group a VRML 1.0 transform acts in has ended (or the file has).
void VrmlPass::endScope() {
  while (!following_.empty() && following_.back().scope > depth_) {
    if (following_.back().faces) transforms++;
    following_.pop_back();
  }
}

void VrmlPass::facesRead() {
  for (OpenTransform& t : open_) t.faces = true;
  for (FollowingTransform& t : following_) t.faces = true;
}

bool VrmlPass::readPoints(bool keep) {
  if (!keep) {
    readNumbers(lex_, 3, [](double) {});
    return true;
  }
  long long values = 0;
  bool ok = true;
  if (scene_) points_.count = 0;
  readNumbers(lex_, 3, [&](double v) {
    values++;
    if (!scene_ || !ok) return;
    // A value a float cannot hold (1e39) is no coordinate either.
    const float f = std::isfinite(v) && std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : NAN;
    ok = points_.push(&f, 1);
  });
  if (!ok) {
    fprintf(stderr, "\n charge_fichier_VRML : Unable to allocate points stack");
    fflush(stderr);
    return false;
  }
  pointCount_ = values / 3;
  if (pointCount_ > largestList) largestList = pointCount_;
  return true;
}

bool VrmlPass::readIndices(bool keep) {
  if (keep) indices_.clear();
  readNumbers(lex_, 1, [&](double v) {
    if (!keep) return;
    // Values out of the int range name no point either.
    indices_.push_back(v >= -2.0 && v < 2147483647.0 ? static_cast<int>(v) : -2);
  });
  return true;
}

bool VrmlPass::endSet() {
  if (pointCount_ < 1) return true;  // no coordinates to index
  const int n = static_cast<int>(indices_.size());
  int start = 0;
  bool any = false;
  for (int i = 0; i <= n; i++) {
    // The last face may end with the list instead of a -1.
    if (i < n && indices_[i] != -1) continue;
    if (i > start) {
      faces++;
      any = true;
      if (scene_ && !addFace(indices_.data() + start, i - start)) return false;
    }
    start = i + 1;
  }
  if (any) facesRead();
  indices_.clear();
  return !scene_ || flush();
}

// One face of a set: points repeated in a row (a triangle written as a
// quadrilateral) count once; a triangle waits to be merged with its
// neighbours, a larger face is added at once.
bool VrmlPass::addFace(const int* indices, int n) {
  face_.clear();
  for (int i = 0; i < n; i++)
    if (face_.empty() || face_.back() != indices[i]) face_.push_back(indices[i]);
  while (face_.size() > 1 && face_.back() == face_.front()) face_.pop_back();
  const int m = static_cast<int>(face_.size());
  for (int index : face_) {
    if (index < 0 || index >= pointCount_) {
      dropped++;
      io_load_notes.badIndex++;
      return true;
    }
  }
  for (int index : face_) {
    if (!ioFinitePoint(points_.data + 3LL * index)) {
      notNumbers++;
      io_load_notes.notNumbers++;
      return true;
    }
  }
  if (m > kIoMaxFacePoints) {
    printf("\n read_coordIndex_node : nb face pts overflow %i", m);
    fflush(stdout);
    io_load_notes.tooLong++;
    return true;
  }
  if (m < 3) return true;
  facePoints_.count = 0;
  for (int index : face_)
    if (!facePoints_.push(points_.data + 3LL * index, 3)) return false;
  if (m > 3) {
    if (!flush()) return false;
    scene_->addContour(facePoints_.data, m, true);
    return true;
  }
  unifyTriangle t;
  float plane[4];
  if (!CalculerPlan3Points(facePoints_.data, facePoints_.data + 3, facePoints_.data + 6, plane)) return true;
  std::memcpy(t.points, facePoints_.data, sizeof t.points);
  std::memcpy(t.normal, plane, sizeof t.normal);
  t.used = 0;
  triangles_.push_back(t);
  if (static_cast<int>(triangles_.size()) > kVrmlTrianglesBatch) return flush();
  return true;
}

bool VrmlPass::flush() {
  if (!triangles_.empty()) scene_->unifyAddTriangles(triangles_.data(), static_cast<int>(triangles_.size()), false);
  triangles_.clear();
  return true;
}

}  // namespace

int charge_fichier_VRML(const char* path, Groupe* group) {
  FILE* file = path ? std::fopen(path, "r") : nullptr;
  if (!file) return -1;
  char header[16] = "";
  const bool version1 = std::fgets(header, sizeof header, file) && std::strncmp(header, "#VRML V1.", 9) == 0;
  std::rewind(file);
  VrmlPass count(file, nullptr, version1);
  count.run();
  if (count.faces < 1 || count.largestList < 3) {
    std::fclose(file);
    return ioNoFace();
  }
  ioLoadTarget target;
  if (!target.open(group, count.faces)) {
    std::fclose(file);
    return -1;
  }
  std::rewind(file);
  VrmlPass build(file, target.scene, version1);
  const bool ok = build.run();
  std::fclose(file);
  if (!ok) return target.fail();
  if (build.dropped > 0) {
    fprintf(stderr, "\n charge_fichier_VRML : %i faces name points that do not exist and were skipped",
            build.dropped);
    fflush(stderr);
  }
  if (build.notNumbers > 0) {
    fprintf(stderr, "\n charge_fichier_VRML : %i faces on points that are not numbers were skipped",
            build.notNumbers);
    fflush(stderr);
  }
  if (build.transforms > 0) {
    fprintf(stderr, "\n charge_fichier_VRML : %i transforms not applied", build.transforms);
    fflush(stderr);
  }
  io_load_notes.transforms += build.transforms;
  return target.done();
}
