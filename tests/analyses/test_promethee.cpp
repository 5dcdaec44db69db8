// Multi-criteria ranking: preference functions, adding criteria and
// propositions, flows and rankings on a problem worked out by hand, and the XML
// file written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "analyses/promethee.h"
#include "tests/support/test_env.h"

namespace {

// Builds small ranking problems in memory, takes them through Compute and then Classify, and
// checks flows, rankings and XML text against fixed expected values. The order of calls matters:
// criteria are added before propositions, whose value arrays get their size from them, and
// rankings need flows computed after the last proposition was added. The helpers hand heap objects
// to PromeData and return the pointers, so that tests can go on changing or comparing the same
// objects. The fixture builds its problem anew for each test, so renaming or adding in one test
// cannot disturb another. File tests write into a temporary directory and read back into a second
// PromeData.
PromeCritere* critere(const char* name, int maxp, int fn, float weight, float q = 1, float p = 2) {
  PromeCritere* c = new PromeCritere();
  c->name(name);
  c->maxp = maxp;
  c->fn = fn;
  c->poids = weight;
  c->param1 = q;
  c->param2 = p;
  return c;
}

// The values are written after add because a new proposition has a null valeurs; add gives it one
// slot per criterion. Two criteria must therefore already be in data, or valeurs[1] has no slot.
PromeProposition* proposition(PromeData& data, const char* name, float v1, float v2) {
  PromeProposition* p = new PromeProposition();
  p->name(name);
  EXPECT_GE(data.add(p, true), 0);
  p->valeurs[0] = v1;
  p->valeurs[1] = v2;
  return p;
}

TEST(Promethee, PreferenceFunctions) {
  struct Case {
    // Index into promePrefFnArray, so the rows depend on the order of that table.
    int fn;
    // With 1 a positive a - b favours a; with 0 the difference is reversed, so 0 against 1.5 gives
    // d = 1.5.
    int maxp;
    float q, p;
    float a, b;
    // Expected preference of a over b. For Pseudo with q 1 and p 2, d = 1.5 gives (1.5 - 1) / (2 -
    // 1) = 0.5. Classify with q 2 gives 3 / 2 = 1.5, so results are not limited to 1.
    float preference;
  } cases[] = {
      {0, 1, 1, 2, 5, 5, 0},      // Usual: equal is no preference
      {0, 1, 1, 2, 5.1f, 5, 1},
      {0, 0, 1, 2, 5.1f, 5, 0},   // smaller is better
      {0, 0, 1, 2, 4.9f, 5, 1},
      {1, 1, 0, 2, 5, 5, 1},      // Quasi with q 0: d = 0 is already preferred
      {1, 1, 1, 2, 5.5f, 5, 0},
      {1, 1, 1, 2, 6, 5, 1},
      {2, 1, 1, 2, 1, 0, 0},      // Pseudo q 1, p 2
      {2, 1, 1, 2, 1.5f, 0, 0.5f},
      {2, 1, 1, 2, 2, 0, 1},
      {2, 0, 1, 2, 0, 1.5f, 0.5f},  // the sign of d reversed
      {2, 0, 1, 2, 1.5f, 0, 0},
      {3, 1, 1, 2, 0.5f, 0, 0},   // Pseudo_2
      {3, 1, 1, 2, 1.5f, 0, 0.5f},
      {3, 1, 1, 2, 2.5f, 0, 1},
      {4, 1, 1, 2, 1, 0, 0.393469f},  // Gaussian 1 - exp(-1/2)
      {4, 1, 1, 2, -1, 0, 0},
      {5, 1, 2, 2, 3, 0, 1.5f},   // Classify d / q, unbounded
      {5, 1, 2, 2, 0, 3, 0},
  };
  for (const Case& c : cases) {
    PromeCritere crit;
    crit.fn = c.fn;
    crit.maxp = c.maxp;
    crit.param1 = c.q;
    crit.param2 = c.p;
    // The criterion is passed twice: first to pick the function from fn, then to give that
    // function its direction and thresholds.
    EXPECT_NEAR(promePrefFnOf(&crit)(&crit, c.a, c.b), c.preference, 1e-5)
        << promePrefFnArray[c.fn].name << " a " << c.a << " b " << c.b;
  }
  // Both position and spelling count: criteria hold the index, while the XML file holds the name.
  const char* names[] = {"Usual", "Quasi", "Pseudo", "Pseudo_2", "Gaussian", "Classify"};
  for (int i = 0; i < 6; i++) EXPECT_STREQ(promePrefFnArray[i].name, names[i]);
  // A null entry ends the table, so a loop can stop there without knowing its length.
  EXPECT_EQ(promePrefFnArray[6].name, nullptr);
  EXPECT_EQ(promePrefFnArray[6].fn, nullptr);
}

TEST(Promethee, Defaults) {
  PromeCritere c;
  EXPECT_STREQ(c.nom, "?");
  EXPECT_EQ(c.poids, 1.0f);
  EXPECT_EQ(c.maxp, 1);
  EXPECT_EQ(c.fn, 0);
  EXPECT_EQ(c.param1, 1.0f);
  EXPECT_EQ(c.param2, 2.0f);
  c.name("a name far longer than the sixty-three characters that the field can hold at all");
  EXPECT_EQ(strlen(c.nom), 63u);
  // A null name does not clear the field: the 63 characters kept from the long name are still
  // there.
  c.name(nullptr);
  EXPECT_EQ(strlen(c.nom), 63u);
  PromeProposition p;
  EXPECT_EQ(p.flag, 1);
  EXPECT_EQ(p.valeurs, nullptr);
}

TEST(Promethee, AddingACriterionGrowsEveryProposition) {
  PromeData data;
  ASSERT_EQ(data.add(critere("c1", 1, 0, 1), true), 0);
  PromeProposition* a = new PromeProposition();
  PromeProposition* b = new PromeProposition();
  ASSERT_EQ(data.add(a, true), 0);
  ASSERT_EQ(data.add(b, true), 1);
  a->valeurs[0] = 7;
  b->valeurs[0] = 8;
  // a was added while it was alone, so adding b must also have enlarged a's pair arrays. The count
  // includes the proposition itself.
  EXPECT_EQ(a->npaires, 2);
  EXPECT_EQ(b->npaires, 2);
  ASSERT_EQ(data.add(critere("c2", 1, 0, 1), true), 1);
  ASSERT_EQ(a->nvaleurs, 2);
  EXPECT_EQ(a->valeurs[0], 7);
  // The slot for the new criterion starts at 0 and the value already entered stays in front of it.
  EXPECT_EQ(a->valeurs[1], 0);
  EXPECT_EQ(b->valeurs[0], 8);
  EXPECT_EQ(b->valeurs[1], 0);
  // Without growing, a criterion has no value in the propositions yet; the
  // flows count those as 0 rather than reading past the values.
  ASSERT_EQ(data.add(critere("c3", 1, 0, 1), false), 2);
  EXPECT_EQ(a->nvaleurs, 2);
  EXPECT_EQ(data.Compute(), 1);
}

TEST(Promethee, ClassifyNeedsComputedFlows) {
  PromeData data;
  data.add(critere("c1", 1, 0, 1), true);
  data.add(critere("c2", 1, 0, 1), true);
  proposition(data, "A", 1, 2);
  EXPECT_EQ(data.Classify(), -1);
  // A refused Classify leaves both rankings null, so its result must be checked before they are
  // read.
  EXPECT_EQ(data.classement, nullptr);
  EXPECT_EQ(data.classementPondere, nullptr);
}

// Two criteria and three propositions, worked out by hand:
//   cost (smaller is better, Usual, weight 1), sun (larger is better, Pseudo
//   q 1 p 3, weight 4); A (10, 4), B (12, 1), C (8, 2.5).
// Preferences P(cost) / P(sun): A>B 1/1, A>C 0/0.25, B>A 0/0, B>C 0/0,
// C>A 1/0, C>B 1/0.25.
// Equal weights: pi(A,B) 1, pi(A,C) .125, pi(C,A) .5, pi(C,B) .625, others 0:
//   A: + .5625 - .25 = .3125; B: + 0 - .8125 = -.8125; C: + .5625 - .0625 = .5.
// Weights 1 and 4: pi(A,B) 1, pi(A,C) .2, pi(C,A) .2, pi(C,B) .4, others 0:
//   A: + .6 - .1 = .5; B: + 0 - .7 = -.7; C: + .3 - .1 = .2.
class HandProblem : public ::testing::Test {
 protected:
  void SetUp() override {
    // cost keeps the helper's default thresholds 1 and 2. Usual does not need them, but they
    // appear in the written file.
    data.add(critere("cost", 0, 0, 1), true);
    data.add(critere("sun", 1, 2, 4, 1, 3), true);
    a = proposition(data, "A", 10, 4);
    b = proposition(data, "B", 12, 1);
    c = proposition(data, "C", 8, 2.5f);
  }
  PromeData data;
  // Shortcuts to the objects that data holds at positions 0, 1 and 2; the tests do not delete
  // them.
  PromeProposition *a, *b, *c;
};

TEST_F(HandProblem, FlowsAndRankings) {
  ASSERT_EQ(data.Compute(), 1);
  struct Flow {
    PromeProposition** p;
    // The W fields are the weighted flows. Each plus or minus flow is the mean over the two other
    // propositions: A's weighted plus is (1 + 0.2) / 2 = 0.6.
    float plus, minus, net, plusW, minusW, netW;
  } flows[] = {
      {&a, 0.5625f, 0.25f, 0.3125f, 0.6f, 0.1f, 0.5f},
      {&b, 0, 0.8125f, -0.8125f, 0, 0.7f, -0.7f},
      {&c, 0.5625f, 0.0625f, 0.5f, 0.3f, 0.1f, 0.2f},
  };
  for (const Flow& f : flows) {
    const float* x = (*f.p)->flux;
    EXPECT_NEAR(x[kFluxPlus], f.plus, 1e-5) << (*f.p)->nom;
    EXPECT_NEAR(x[kFluxMoins], f.minus, 1e-5) << (*f.p)->nom;
    EXPECT_NEAR(x[kFluxNet], f.net, 1e-5) << (*f.p)->nom;
    EXPECT_NEAR(x[kFluxPlusPondere], f.plusW, 1e-5) << (*f.p)->nom;
    EXPECT_NEAR(x[kFluxMoinsPondere], f.minusW, 1e-5) << (*f.p)->nom;
    EXPECT_NEAR(x[kFluxNetPondere], f.netW, 1e-5) << (*f.p)->nom;
  }
  // The index is the other proposition's position, so this is pi(A,B).
  EXPECT_NEAR(a->preference[1], 1.0f, 1e-6);
  // pi(C,B) with weights: (1 * 1 + 4 * 0.25) / 5 = 0.4.
  EXPECT_NEAR(c->preferencePonderee[1], 0.4f, 1e-6);

  ASSERT_EQ(data.Classify(), 1);
  // From the greatest net flow down.
  PromeProposition* plain[] = {c, a, b};
  // The weight of 4 on sun lifts A (0.5) above C (0.2), the reverse of the unweighted order.
  PromeProposition* weighted[] = {a, c, b};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(data.classement[i], plain[i]) << i << " " << data.classement[i]->nom;
    EXPECT_EQ(data.classementPondere[i], weighted[i]) << i << " " << data.classementPondere[i]->nom;
  }
  // The propositions themselves keep their order.
  EXPECT_EQ(data.propositions[0], a);
}

TEST_F(HandProblem, NewPropositionRanksAfterANewComputation) {
  ASSERT_EQ(data.Compute(), 1);
  ASSERT_EQ(data.Classify(), 1);
  // D is cheapest and sunniest: it outranks everyone once the flows are new.
  PromeProposition* d = proposition(data, "D", 1, 10);
  // Adding D makes the earlier flows stale, so Classify refuses until Compute has run again.
  EXPECT_EQ(data.Classify(), -1);
  ASSERT_EQ(data.Compute(), 1);
  ASSERT_EQ(data.Classify(), 1);
  EXPECT_EQ(data.classement[0], d);
  EXPECT_EQ(data.classementPondere[0], d);
  // B stays last, being both the dearest and the least sunny.
  EXPECT_EQ(data.classement[3], b);
}

TEST_F(HandProblem, WritesTheFile) {
  bq_test::TempDir dir;
  const std::string path = dir.file("problem.xml");
  ASSERT_EQ(bqPromeWriteDataToFile(&data, path.c_str()), 1);
  const std::string text = bq_test::readFile(path);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n<doc>\n"
      "<promethee ncritere=\"2\" nproposition=\"3\">"
      "\n\t<critere nom=\"cost\" poids=\"1.000000\" maxp=\"0\" fn=\"Usual\" param1=\"1.000000\" "
      "param2=\"2.000000\" range=\"0.000000 0.000000\">\n\t</critere>"
      "\n\t<critere nom=\"sun\" poids=\"4.000000\" maxp=\"1\" fn=\"Pseudo\" param1=\"1.000000\" "
      "param2=\"3.000000\" range=\"0.000000 0.000000\">\n\t</critere>"
      "\n\t<proposition nom=\"A\" valeurs=\"10.000000 4.000000 \">\n\t</proposition>"
      "\n\t<proposition nom=\"B\" valeurs=\"12.000000 1.000000 \">\n\t</proposition>"
      "\n\t<proposition nom=\"C\" valeurs=\"8.000000 2.500000 \">\n\t</proposition>"
      "\n</promethee>\n</doc>";
  // The whole text is compared, so attribute order, tabs, six decimals and the space after the
  // last value are all part of the format.
  EXPECT_EQ(text, expected);
}

TEST_F(HandProblem, NamesAndCommentsAreEscapedAndReadBack) {
  data.criteres[0]->name("cost \"k\" & <tax>");
  data.criteres[1]->comment = new char[32];
  strcpy(data.criteres[1]->comment, "hours > 3 & more");
  data.criteres[1]->range[0] = 0;
  data.criteres[1]->range[1] = 12;
  // The file declares ISO-8859-1, so each accent must come back as the same single byte.
  b->name("Rue d'\xE9t\xE9");  // ISO-8859-1 accents
  bq_test::TempDir dir;
  const std::string path = dir.file("names.xml");
  ASSERT_EQ(bqPromeWriteDataToFile(&data, path.c_str()), 1);
  const std::string text = bq_test::readFile(path);
  EXPECT_NE(text.find("nom=\"cost &quot;k&quot; &amp; &lt;tax&gt;\""), std::string::npos) << text;
  // The comment is written as element text on its own indented line. The reader has to drop that
  // newline and those tabs, since the text read back equals the original.
  EXPECT_NE(text.find("\n\thours &gt; 3 &amp; more"), std::string::npos) << text;

  PromeData* back = bqPromeReadDataFromFile(path.c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->ncritere, 2);
  ASSERT_EQ(back->nproposition, 3);
  EXPECT_STREQ(back->criteres[0]->nom, "cost \"k\" & <tax>");
  EXPECT_EQ(back->criteres[0]->maxp, 0);
  // The file says "Pseudo"; the reader turns the name back into index 2.
  EXPECT_EQ(back->criteres[1]->fn, 2);
  EXPECT_EQ(back->criteres[1]->poids, 4.0f);
  EXPECT_EQ(back->criteres[1]->param2, 3.0f);
  EXPECT_EQ(back->criteres[1]->range[1], 12.0f);
  ASSERT_NE(back->criteres[1]->comment, nullptr);
  EXPECT_STREQ(back->criteres[1]->comment, "hours > 3 & more");
  // A criterion without a comment reads back as null, not as an empty string.
  EXPECT_EQ(back->criteres[0]->comment, nullptr);
  EXPECT_STREQ(back->propositions[1]->nom, "Rue d'\xE9t\xE9");
  // Exact equality holds because these values, such as 2.5, lose nothing when printed with six
  // decimals.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) EXPECT_EQ(back->propositions[i]->valeurs[j], data.propositions[i]->valeurs[j]);
  // The problem read back ranks like the original.
  ASSERT_EQ(back->Compute(), 1);
  ASSERT_EQ(back->Classify(), 1);
  EXPECT_STREQ(back->classement[0]->nom, "C");
  EXPECT_STREQ(back->classementPondere[0]->nom, "A");
  delete back;
}

TEST(Promethee, WriteFailures) {
  bq_test::TempDir dir;
  const std::string path = dir.file("p.xml");
  PromeData empty;
  EXPECT_EQ(bqPromeWriteDataToFile(&empty, path.c_str()), -1);
  EXPECT_EQ(bqPromeWriteDataToFile(nullptr, path.c_str()), -1);
  PromeData onlyCriteria;
  onlyCriteria.add(critere("c", 1, 0, 1), true);
  EXPECT_EQ(bqPromeWriteDataToFile(&onlyCriteria, path.c_str()), -1);
  // The problem is checked before the file is opened, so a refused write leaves no file behind.
  EXPECT_FALSE(bq_test::fileExists(path));
  onlyCriteria.add(new PromeProposition(), true);
  // One criterion and one proposition are enough to write; -2 now reports the path, whose folder
  // does not exist.
  EXPECT_EQ(bqPromeWriteDataToFile(&onlyCriteria, dir.file("missing/p.xml").c_str()), -2);
  EXPECT_EQ(bqPromeWriteDataToFile(&onlyCriteria, path.c_str()), 1);
}

TEST(Promethee, UnreadableFiles) {
  bq_test::TempDir dir;
  EXPECT_EQ(bqPromeReadDataFromFile(dir.file("none.xml").c_str()), nullptr);
  const std::string broken = dir.file("broken.xml");
  // critere and promethee are still open when doc closes, so the XML is not well formed and the
  // reader returns null instead of a partial problem.
  ASSERT_TRUE(bq_test::writeFile(broken, "<doc><promethee><critere nom=\"x\"></doc>"));
  EXPECT_EQ(bqPromeReadDataFromFile(broken.c_str()), nullptr);
}

}  // namespace
