// Multi-criteria ranking by the Promethee outranking method: criteria with a
// weight, a direction and a preference function, propositions (the
// alternatives) with one value per criterion, and the problem that holds both,
// computes the preference flows, ranks the propositions and reads and writes
// itself as an XML file:
//
//   <?xml version="1.0" encoding="ISO-8859-1"?>
//   <doc>
//   <promethee ncritere="2" nproposition="3">
//     <critere nom="cost" poids="1.000000" maxp="0" fn="Usual" param1=".." param2=".." range="0 0">
//     comment </critere>
//     <proposition nom="A" valeurs="10.000000 4.000000 "> comment </proposition>
//   </promethee>
//   </doc>
#pragma once

#include <cstdint>
#include <cstdio>

// What criteria and propositions have in common.
class PromeBase {
 public:
  char nom[64];    // the name, "?" until named
  char* comment;   // owned (new[]), or null
  void* plist;     // property list, owned (malloc), or null

  PromeBase();
  virtual ~PromeBase();
  PromeBase(const PromeBase&) = delete;
  PromeBase& operator=(const PromeBase&) = delete;

  // Property lists are not part of this model: these do nothing.
  virtual void plistCreate();
  virtual void plistParse(const char** attributes);
  virtual void plistWrite(FILE* file);

  // Copies at most 63 characters of the text; a null text is ignored.
  void name(const char* text);
};

class PromeCritere : public PromeBase {
 public:
  float poids;      // weight, 1
  int32_t maxp;     // 1 when larger values are better, 0 when smaller are
  int32_t fn;       // preference function, index in promePrefFnArray
  float param1;     // q: indifference threshold (or Gaussian / scale parameter)
  float param2;     // p: preference threshold
  float range[2];   // minimum and maximum of the criterion's scale

  PromeCritere();
};

// Indices of a proposition's flows.
enum promeFlux {
  kFluxNet = 0,       // net flow with equal weights: the first ranking's key
  kFluxPlus = 1,      // positive (leaving) flow, equal weights
  kFluxMoins = 2,     // negative (entering) flow, equal weights
  kFluxNetPondere = 3,    // net flow with the criteria's weights: the second key
  kFluxPlusPondere = 4,
  kFluxMoinsPondere = 5,
  kFluxSommePoids = 6     // sum of the weights the weighted flows used
};

class PromeProposition : public PromeBase {
 public:
  unsigned char flag;  // 1
  float flux[7];       // see promeFlux
  float* valeurs;      // one value per criterion, owned
  int32_t nvaleurs;    // entries of valeurs
  // Aggregated preference of this proposition over each other one, with equal
  // weights and with the criteria's weights. Owned, npaires entries each.
  float* preference;
  float* preferencePonderee;
  int32_t npaires;

  PromeProposition();
  ~PromeProposition() override;
};

// A preference function: the preference (0 to 1; "Classify" grows without
// bound) of value a over value b on a criterion.
typedef float (*promePrefFn)(const PromeCritere* critere, float a, float b);
struct promePrefFnRow {
  const char* name;
  promePrefFn fn;
};
// "Usual", "Quasi", "Pseudo", "Pseudo_2", "Gaussian", "Classify", then a row of
// nulls.
extern const promePrefFnRow promePrefFnArray[7];
constexpr int kPromePrefFnCount = 6;
// The function of a criterion (its fn index; "Usual" for an index out of range)
// and its name.
promePrefFn promePrefFnOf(const PromeCritere* critere);
const char* promePrefFnName(const PromeCritere* critere);

class PromeData {
 public:
  PromeCritere** criteres;             // owned with the criteria
  int32_t ncritere;
  PromeProposition** propositions;     // owned with the propositions
  // The propositions from the greatest net flow down, with equal weights and
  // with the criteria's weights; null until Classify. They do not own them.
  PromeProposition** classement;
  PromeProposition** classementPondere;
  int32_t nproposition;
  unsigned char computed;              // the flows are up to date

  PromeData();
  virtual ~PromeData();
  PromeData(const PromeData&) = delete;
  PromeData& operator=(const PromeData&) = delete;

  // Appends a criterion (the problem owns it from then on); with `grow`, every
  // proposition gets a value 0 for it. Its index, or -1 when memory fails (the
  // problem is then unchanged and the caller keeps the criterion).
  int add(PromeCritere* critere, bool grow);
  // Appends a proposition; with `init`, its values are sized to the criteria
  // and zeroed and every proposition's pairwise arrays to the propositions.
  // Its index, or -1 when memory fails (problem unchanged, caller keeps it).
  int add(PromeProposition* proposition, bool init);
  // The preference flows of every proposition. 1, or -3 when memory fails.
  int Compute();
  // The two rankings, from the greatest net flow down. -1 when the flows have
  // not been computed, else 1.
  int Classify();
  // The promethee element of the XML file.
  void Write(FILE* file);
};

// Orders proposition pointers (qsort) from the greatest net flow down, on the
// flow that Classify selects; a NaN flow goes last.
int prome_prop_compare(const void* a, const void* b);

// Writes the XML file: 1, -1 when the problem has no criterion or no
// proposition, -2 when the file cannot be written.
int bqPromeWriteDataToFile(PromeData* data, const char* path);
// Reads a file written by bqPromeWriteDataToFile into a new problem (the caller
// owns it), or null when it cannot be read.
PromeData* bqPromeReadDataFromFile(const char* path);
