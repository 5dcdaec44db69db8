#include "analyses/promethee.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/daz_parse.h"
#include "toolkit/daz_xml.h"

// ---- Criteria and propositions

PromeBase::PromeBase() : comment(nullptr), plist(nullptr) {
  memset(nom, 0, sizeof(nom));
  strcpy(nom, "?");
}

PromeBase::~PromeBase() {
  delete[] comment;
  free(plist);
}

void PromeBase::plistCreate() {}
void PromeBase::plistParse(const char** attributes) {}
void PromeBase::plistWrite(FILE* file) {}

void PromeBase::name(const char* text) {
  if (!text) return;
  memset(nom, 0, sizeof(nom));
  strncpy(nom, text, sizeof(nom) - 1);
}

PromeCritere::PromeCritere() : poids(1.0f), maxp(1), fn(0), param1(1.0f), param2(2.0f) {
  range[0] = range[1] = 0;
}

PromeProposition::PromeProposition()
    : flag(1), valeurs(nullptr), nvaleurs(0), preference(nullptr), preferencePonderee(nullptr),
      npaires(0) {
  memset(flux, 0, sizeof(flux));
}

PromeProposition::~PromeProposition() {
  free(valeurs);
  free(preference);
  free(preferencePonderee);
}

// ---- Preference functions, on the difference d of a over b in the direction
// where a positive d favours a.

static float difference(const PromeCritere* c, float a, float b) { return c->maxp ? a - b : b - a; }

static float prefUsual(const PromeCritere* c, float a, float b) {
  return difference(c, a, b) > 0 ? 1.0f : 0.0f;
}

static float prefQuasi(const PromeCritere* c, float a, float b) {
  return difference(c, a, b) < c->param1 ? 0.0f : 1.0f;
}

static float prefPseudo(const PromeCritere* c, float a, float b) {
  const float d = difference(c, a, b);
  if (d <= c->param1) return 0;
  if (d >= c->param2) return 1;
  return (d - c->param1) / (c->param2 - c->param1);
}

static float prefPseudo2(const PromeCritere* c, float a, float b) {
  const float d = difference(c, a, b);
  if (d < c->param1) return 0;
  if (d >= c->param2) return 1;
  return 0.5f;
}

// A parameter of 0 or less has no scale: the preference then takes its limit,
// full as soon as a is better.
static float prefGaussian(const PromeCritere* c, float a, float b) {
  const float d = difference(c, a, b);
  if (d <= 0) return 0;
  if (c->param1 <= 0) return 1;
  return 1.0f - expf(-d * d / (2 * c->param1 * c->param1));
}

static float prefClassify(const PromeCritere* c, float a, float b) {
  const float d = difference(c, a, b);
  if (d <= 0) return 0;
  if (c->param1 <= 0) return 1;
  return d / c->param1;
}

const promePrefFnRow promePrefFnArray[7] = {
    {"Usual", prefUsual},     {"Quasi", prefQuasi},       {"Pseudo", prefPseudo},
    {"Pseudo_2", prefPseudo2}, {"Gaussian", prefGaussian}, {"Classify", prefClassify},
    {nullptr, nullptr}};

static int fnIndex(const PromeCritere* c) {
  return c->fn >= 0 && c->fn < kPromePrefFnCount ? c->fn : 0;
}

promePrefFn promePrefFnOf(const PromeCritere* critere) { return promePrefFnArray[fnIndex(critere)].fn; }

const char* promePrefFnName(const PromeCritere* critere) {
  return promePrefFnArray[fnIndex(critere)].name;
}

// ---- The problem

PromeData::PromeData()
    : criteres(nullptr), ncritere(0), propositions(nullptr), classement(nullptr),
      classementPondere(nullptr), nproposition(0), computed(0) {}

PromeData::~PromeData() {
  for (int i = 0; i < ncritere; i++) delete criteres[i];
  for (int i = 0; i < nproposition; i++) delete propositions[i];
  free(criteres);
  free(propositions);
  free(classement);
  free(classementPondere);
}

// A copy of `n` floats followed by zeros up to `size`; null when memory fails.
static float* resized(const float* old, int n, int size) {
  float* out = (float*)calloc(size > 0 ? size : 1, sizeof(float));
  if (out && old && n > 0) memcpy(out, old, (n < size ? n : size) * sizeof(float));
  return out;
}

int PromeData::add(PromeCritere* critere, bool grow) {
  if (!critere) return -1;
  const int n = ncritere + 1;
  // Everything that must change is made first, so that a failure changes
  // nothing: no proposition is left with fewer values than criteria.
  float** values = nullptr;
  if (grow && nproposition > 0) {
    values = (float**)calloc(nproposition, sizeof(float*));
    if (!values) return -1;
    for (int i = 0; i < nproposition; i++) {
      values[i] = resized(propositions[i]->valeurs, propositions[i]->nvaleurs, n);
      if (!values[i]) {
        for (int j = 0; j < i; j++) free(values[j]);
        free(values);
        return -1;
      }
    }
  }
  PromeCritere** grown = (PromeCritere**)realloc(criteres, n * sizeof(PromeCritere*));
  if (!grown) {
    if (values)
      for (int i = 0; i < nproposition; i++) free(values[i]);
    free(values);
    return -1;
  }
  criteres = grown;
  criteres[ncritere] = critere;
  ncritere = n;
  if (values) {
    for (int i = 0; i < nproposition; i++) {
      free(propositions[i]->valeurs);
      propositions[i]->valeurs = values[i];
      propositions[i]->nvaleurs = n;
    }
    free(values);
  }
  computed = 0;  // the flows no longer match the criteria
  return n - 1;
}

int PromeData::add(PromeProposition* proposition, bool init) {
  if (!proposition) return -1;
  const int n = nproposition + 1;
  float* values = nullptr;
  float** pairs = nullptr;  // two per proposition, the new one last
  bool ok = true;
  if (init) {
    values = (float*)calloc(ncritere > 0 ? ncritere : 1, sizeof(float));
    pairs = (float**)calloc(2 * n, sizeof(float*));
    ok = values && pairs;
    for (int i = 0; ok && i < 2 * n; i++) ok = (pairs[i] = (float*)calloc(n, sizeof(float))) != nullptr;
  }
  PromeProposition** grown = ok ? (PromeProposition**)realloc(propositions, n * sizeof(PromeProposition*)) : nullptr;
  if (!grown) {
    free(values);
    if (pairs)
      for (int i = 0; i < 2 * n; i++) free(pairs[i]);
    free(pairs);
    return -1;
  }
  propositions = grown;
  propositions[nproposition] = proposition;
  nproposition = n;
  if (init) {
    free(proposition->valeurs);
    proposition->valeurs = values;
    proposition->nvaleurs = ncritere;
    for (int i = 0; i < n; i++) {
      PromeProposition* p = propositions[i];
      free(p->preference);
      free(p->preferencePonderee);
      p->preference = pairs[2 * i];
      p->preferencePonderee = pairs[2 * i + 1];
      p->npaires = n;
    }
    free(pairs);
  }
  // The rankings hold the propositions that were there: made anew by Classify.
  free(classement);
  free(classementPondere);
  classement = classementPondere = nullptr;
  computed = 0;
  return n - 1;
}

// The value of a proposition on criterion j; 0 where it has none.
static float valeur(const PromeProposition* p, int j) {
  return j < p->nvaleurs && p->valeurs ? p->valeurs[j] : 0.0f;
}

int PromeData::Compute() {
  const int n = nproposition;
  // Every proposition needs room for its preference over each other one.
  for (int i = 0; i < n; i++) {
    PromeProposition* p = propositions[i];
    if (p->npaires == n && p->preference && p->preferencePonderee) continue;
    float* a = (float*)calloc(n, sizeof(float));
    float* b = (float*)calloc(n, sizeof(float));
    if (!a || !b) {
      free(a);
      free(b);
      computed = 0;
      return -3;
    }
    free(p->preference);
    free(p->preferencePonderee);
    p->preference = a;
    p->preferencePonderee = b;
    p->npaires = n;
  }
  double weights = 0;
  for (int j = 0; j < ncritere; j++) weights += criteres[j]->poids;

  // Aggregated preferences: the mean over the criteria, plain and weighted.
  for (int i = 0; i < n; i++) {
    PromeProposition* a = propositions[i];
    for (int k = 0; k < n; k++) {
      double plain = 0, weighted = 0;
      if (k != i) {
        for (int j = 0; j < ncritere; j++) {
          const PromeCritere* c = criteres[j];
          const double pref = promePrefFnOf(c)(c, valeur(a, j), valeur(propositions[k], j));
          plain += pref;
          weighted += c->poids * pref;
        }
      }
      a->preference[k] = ncritere > 0 ? (float)(plain / ncritere) : 0.0f;
      a->preferencePonderee[k] = weights != 0 ? (float)(weighted / weights) : 0.0f;
    }
  }

  // Flows: how much each proposition is preferred to the others (leaving) and
  // the others to it (entering), averaged over the others.
  for (int i = 0; i < n; i++) {
    double plus = 0, minus = 0, plusW = 0, minusW = 0;
    for (int k = 0; k < n; k++) {
      if (k == i) continue;
      plus += propositions[i]->preference[k];
      minus += propositions[k]->preference[i];
      plusW += propositions[i]->preferencePonderee[k];
      minusW += propositions[k]->preferencePonderee[i];
    }
    const double others = n > 1 ? n - 1 : 1;
    float* f = propositions[i]->flux;
    f[kFluxPlus] = (float)(plus / others);
    f[kFluxMoins] = (float)(minus / others);
    f[kFluxNet] = f[kFluxPlus] - f[kFluxMoins];
    f[kFluxPlusPondere] = (float)(plusW / others);
    f[kFluxMoinsPondere] = (float)(minusW / others);
    f[kFluxNetPondere] = f[kFluxPlusPondere] - f[kFluxMoinsPondere];
    f[kFluxSommePoids] = (float)weights;
  }
  computed = 1;
  return 1;
}

// The flow the comparison reads, chosen by Classify before each sort.
static int compareKey = kFluxNet;

int prome_prop_compare(const void* a, const void* b) {
  const float ka = (*(PromeProposition* const*)a)->flux[compareKey];
  const float kb = (*(PromeProposition* const*)b)->flux[compareKey];
  // Greatest first; a flow that is not a number cannot be ranked and goes last.
  const bool nanA = std::isnan(ka), nanB = std::isnan(kb);
  if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? 1 : -1);
  if (ka > kb) return -1;
  if (ka < kb) return 1;
  return 0;
}

// Sorts a ranking by one flow, making it (in proposition order) when missing.
static PromeProposition** sortRanking(PromeProposition** ranking, PromeProposition** propositions,
                                      int n, int key) {
  if (!ranking) {
    ranking = (PromeProposition**)malloc((n > 0 ? n : 1) * sizeof(PromeProposition*));
    if (!ranking) return nullptr;
    if (n > 0) memcpy(ranking, propositions, n * sizeof(PromeProposition*));
  }
  compareKey = key;
  if (n > 1) qsort(ranking, n, sizeof(PromeProposition*), prome_prop_compare);
  return ranking;
}

int PromeData::Classify() {
  if (!computed) return -1;
  classement = sortRanking(classement, propositions, nproposition, kFluxNet);
  classementPondere = sortRanking(classementPondere, propositions, nproposition, kFluxNetPondere);
  return 1;
}

// ---- The XML file

// Text as it may stand in an attribute or an element: the markup characters
// escaped, so that a name such as Rue "Haute" & Co reads back as it was.
static std::string escaped(const char* text) {
  if (!text) return std::string();
  const int size = (int)strlen(text) * 6 + 1;
  std::string out(size, '\0');
  const int n = daz_xml_validate_string(text, &out[0], size);
  out.resize(n);
  return out;
}

void PromeData::Write(FILE* file) {
  if (!file) return;
  fprintf(file, "<promethee ncritere=\"%i\" nproposition=\"%i\">", ncritere, nproposition);
  for (int j = 0; j < ncritere; j++) {
    PromeCritere* c = criteres[j];
    fprintf(file,
            "\n\t<critere nom=\"%s\" poids=\"%f\" maxp=\"%i\" fn=\"%s\" param1=\"%f\" param2=\"%f\" "
            "range=\"%f %f\">",
            escaped(c->nom).c_str(), c->poids, c->maxp, promePrefFnName(c), c->param1, c->param2,
            c->range[0], c->range[1]);
    c->plistWrite(file);
    if (c->comment) fprintf(file, "\n\t%s", escaped(c->comment).c_str());
    fprintf(file, "\n\t</critere>");
  }
  for (int i = 0; i < nproposition; i++) {
    PromeProposition* p = propositions[i];
    fprintf(file, "\n\t<proposition nom=\"%s\" valeurs=\"", escaped(p->nom).c_str());
    for (int j = 0; j < ncritere; j++) fprintf(file, "%f ", valeur(p, j));
    fprintf(file, "\">");
    p->plistWrite(file);
    if (p->comment) fprintf(file, "\n\t%s", escaped(p->comment).c_str());
    fprintf(file, "\n\t</proposition>");
  }
  fprintf(file, "\n</promethee>");
}

int bqPromeWriteDataToFile(PromeData* data, const char* path) {
  if (!data || data->ncritere < 1 || data->nproposition < 1) return -1;
  FILE* file = path ? fopen(path, "w") : nullptr;
  if (!file) return -2;
  fprintf(file, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n");
  fprintf(file, "<doc>\n");
  data->Write(file);
  fprintf(file, "\n</doc>");
  fflush(file);
  const bool failed = ferror(file) != 0;
  // A file cut short (full disk) is not a written file.
  if (fclose(file) != 0 || failed) return -2;
  return 1;
}

// ---- Reading the XML file back

namespace {

// The reader's state during one parse (the XML reader calls plain functions).
struct PromeReader {
  PromeData* data = nullptr;
  PromeBase* current = nullptr;  // the criterion or proposition being read
  std::string text;              // its comment, as parsed (UTF-8)
  bool failed = false;
};
PromeReader reader;

// An attribute converted to the file's 8-bit encoding, or "" when absent.
std::string attribute(const char* name, const char** attributes) {
  const char* raw = daz_xml_attr_value(name, attributes);
  if (!raw) return std::string();
  char* value = daz_xml_char_value(raw, nullptr, 0);
  std::string out = value ? value : "";
  free(value);
  return out;
}

float attributeFloat(const char* name, const char** attributes, float fallback) {
  const char* raw = daz_xml_attr_value(name, attributes);
  if (!raw) return fallback;
  char* end = nullptr;
  const double v = strtod(raw, &end);
  return end != raw ? (float)v : fallback;
}

void XMLCALL promeStart(void*, const XML_Char* element, const XML_Char** attributes) {
  if (reader.failed || !reader.data) return;
  const bool critere = strcmp(element, "critere") == 0;
  const bool proposition = strcmp(element, "proposition") == 0;
  if (!critere && !proposition) return;
  reader.text.clear();
  if (critere) {
    PromeCritere* c = new PromeCritere();
    c->name(attribute("nom", attributes).c_str());
    c->poids = attributeFloat("poids", attributes, c->poids);
    c->maxp = attributeFloat("maxp", attributes, 1.0f) != 0 ? 1 : 0;
    const std::string fn = attribute("fn", attributes);
    for (int k = 0; k < kPromePrefFnCount; k++)
      if (fn == promePrefFnArray[k].name) c->fn = k;
    c->param1 = attributeFloat("param1", attributes, c->param1);
    c->param2 = attributeFloat("param2", attributes, c->param2);
    const char* range = daz_xml_attr_value("range", attributes);
    if (range) {
      char* end = nullptr;
      c->range[0] = strtof(range, &end);
      c->range[1] = strtof(end, nullptr);
    }
    if (reader.data->add(c, true) < 0) {
      delete c;
      reader.failed = true;
      return;
    }
    reader.current = c;
    return;
  }
  PromeProposition* p = new PromeProposition();
  p->name(attribute("nom", attributes).c_str());
  if (reader.data->add(p, true) < 0) {
    delete p;
    reader.failed = true;
    return;
  }
  const char* values = daz_xml_attr_value("valeurs", attributes);
  if (values) {
    // Values beyond the criteria known so far have nowhere to go.
    const char* at = values;
    for (int j = 0; j < p->nvaleurs; j++) {
      char* end = nullptr;
      const float v = strtof(at, &end);
      if (end == at) break;
      p->valeurs[j] = v;
      at = end;
    }
  }
  reader.current = p;
}

void XMLCALL promeText(void*, const XML_Char* text, int length) {
  if (reader.current && length > 0) reader.text.append(text, length);
}

void XMLCALL promeEnd(void*, const XML_Char* element) {
  if (!reader.current) return;
  if (strcmp(element, "critere") != 0 && strcmp(element, "proposition") != 0) return;
  // The writer puts a line end and a tab around the comment.
  const size_t first = reader.text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos) {
    const size_t last = reader.text.find_last_not_of(" \t\r\n");
    const std::string raw = reader.text.substr(first, last - first + 1);
    char* value = daz_xml_char_value(raw.c_str(), nullptr, 0);
    if (value) {
      reader.current->comment = new char[strlen(value) + 1];
      strcpy(reader.current->comment, value);
      free(value);
    }
  }
  reader.current = nullptr;
  reader.text.clear();
}

}  // namespace

PromeData* bqPromeReadDataFromFile(const char* path) {
  if (!path) return nullptr;
  reader = PromeReader();
  reader.data = new PromeData();
  daz_xml_element_start_handler(promeStart);
  daz_xml_element_end_handler(promeEnd);
  daz_xml_cdata_handler(promeText, nullptr, nullptr);
  const int result = daz_xml_parse_file(path, "ISO-8859-1");
  PromeData* data = reader.data;
  const bool failed = reader.failed;
  reader = PromeReader();
  if (result != 1 || failed) {
    fprintf(stderr, "\n bqPromeReadDataFromFile : unable to read '%s' (%i).", path, result);
    fflush(stderr);
    delete data;
    return nullptr;
  }
  return data;
}
