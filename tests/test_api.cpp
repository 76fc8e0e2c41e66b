// The fitting API (include/arcfit/fit.h): its one check of the options,
// results with 0-based indices whatever the input's lines, the kinds of
// results, what a fit computes when asked, and the trace.
#include <arcfit/fit.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "calls.h"
#include "circles.h"

namespace {

// Drives the C fitting interface as a caller would: options start from Defaults with a radius, are
// changed, and go to a check, a fit or both; results are inspected, sometimes turned into a
// report, and then freed. Options and samples hold plain pointers to points, lines and weights, so
// the test's own arrays must outlive the calls that use them. Single results are released with
// arcfit_fit_result_free, the arrays made by arcfit_fit_circles and arcfit_fit_sample with
// arcfit_fit_results_free. Callbacks for traces, warnings and report bytes get their destination
// through a context pointer.
std::string Message_Of(const arcfit_fit_options &O) {
  char Message[256];
  const int Status = arcfit_fit_options_check(&O, Message, sizeof Message);
  // Status and message must agree: the text is empty exactly when the options are accepted. The
  // test compares the message alone, so this line is what ties it to the status.
  EXPECT_EQ(Status == ARCFIT_STATUS_FITTED, Message[0] == '\0') << Message;
  return Message;
}

TEST(ApiOptions, TheCheckRefusesEachRangeAndCombinationByName) {
  // The constants are static because the lambdas below must capture nothing in order to convert to
  // plain function pointers, and a static can be used without a capture.
  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  static constexpr double Inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *What;
    void (*Change)(arcfit_fit_options *);
    const char *Message;  // "": the options may be used
  } const Cases[] = {
      {"the defaults with a radius", [](arcfit_fit_options *) {}, ""},
      {"radius unset", [](arcfit_fit_options *O) { O->radius = NaN; },
       "radius: 'nan' is not a positive finite number"},
      {"radius 0", [](arcfit_fit_options *O) { O->radius = 0; },
       "radius: '0' is not a positive finite number"},
      {"radius negative", [](arcfit_fit_options *O) { O->radius = -2.5; },
       "radius: '-2.5' is not a positive finite number"},
      {"radius infinite", [](arcfit_fit_options *O) { O->radius = Inf; },
       "radius: 'inf' is not a positive finite number"},
      {"radius the least double", [](arcfit_fit_options *O) { O->radius = 5e-324; },
       ""},
      {"tolerance negative", [](arcfit_fit_options *O) { O->tolerance = -1; },
       "tolerance: '-1' is not a finite number of at least 0"},
      {"tolerance NaN", [](arcfit_fit_options *O) { O->tolerance = NaN; },
       "tolerance: 'nan' is not a finite number of at least 0"},
      {"tolerance 0.5", [](arcfit_fit_options *O) { O->tolerance = 0.5; }, ""},
      {"max_iterations 0", [](arcfit_fit_options *O) { O->max_iterations = 0; },
       "max_iterations: Value 0 not in range 1 to 1000000"},
      {"max_iterations 1", [](arcfit_fit_options *O) { O->max_iterations = 1; },
       ""},
      {"max_iterations most",
       [](arcfit_fit_options *O) {
         // The largest permitted value is accepted and the next one refused, which shows that the
         // upper bound is inclusive.
         O->max_iterations = ARCFIT_MAX_ITERATIONS_MOST;
       },
       ""},
      {"max_iterations beyond",
       [](arcfit_fit_options *O) {
         O->max_iterations = ARCFIT_MAX_ITERATIONS_MOST + 1;
       },
       "max_iterations: Value 1000001 not in range 1 to 1000000"},
      {"compute an unknown flag", [](arcfit_fit_options *O) { O->compute = 64; },
       "compute: 64 holds a flag that is none of ARCFIT_COMPUTE_*"},
      {"compute nothing", [](arcfit_fit_options *O) { O->compute = 0; }, ""},
      {"circles negative", [](arcfit_fit_options *O) { O->circles = -2; },
       "circles: '-2' is neither a whole number of at least 1 nor 'all'"},
      {"circles beyond",
       [](arcfit_fit_options *O) { O->circles = ARCFIT_CIRCLES_MOST + 1; },
       "circles: '1000001' is neither a whole number of at least 1 nor 'all'"},
      {"circles all", [](arcfit_fit_options *O) { O->circles = ARCFIT_CIRCLES_ALL; },
       ""},
      {"band without a consensus", [](arcfit_fit_options *O) { O->band = 0.1; },
       "band: needs reject or circles"},
      {"seed without a consensus", [](arcfit_fit_options *O) { O->seed = 3; },
       "seed: needs reject or circles"},
      {"min_points without a consensus",
       [](arcfit_fit_options *O) { O->min_points = 4; },
       "min_points: needs reject or circles"},
      {"band, seed and min_points with reject",
       [](arcfit_fit_options *O) {
         // The three settings refused on their own above are accepted together once a consensus
         // fit is asked for.
         O->reject = 1;
         O->band = 0.1;
         O->seed = 3;
         O->min_points = 3;
       },
       ""},
      {"band with circles",
       [](arcfit_fit_options *O) {
         // Asking for several circles also counts as a consensus, so a band needs no reject flag
         // here.
         O->circles = 2;
         O->band = 0.1;
       },
       ""},
      {"band negative",
       [](arcfit_fit_options *O) {
         // Reject is set first so that the message concerns the band's value; without it the
         // answer would be that band needs reject or circles.
         O->reject = 1;
         O->band = -0.1;
       },
       "band: '-0.1' is not a positive finite number"},
      {"band infinite",
       [](arcfit_fit_options *O) {
         O->reject = 1;
         O->band = Inf;
       },
       "band: 'inf' is not a positive finite number"},
      {"min_points 2",
       [](arcfit_fit_options *O) {
         // Two is one below the least number accepted. Three, the least, passes in the case that
         // combines band, seed and min_points.
         O->reject = 1;
         O->min_points = 2;
       },
       "min_points: Value 2 not in range 3 to 1073741824"},
      {"min_points most",
       [](arcfit_fit_options *O) {
         O->reject = 1;
         O->min_points = ARCFIT_MIN_POINTS_MOST;
       },
       ""},
      {"threads most",
       [](arcfit_fit_options *O) { O->threads = ARCFIT_THREADS_MOST; }, ""},
      {"threads beyond",
       [](arcfit_fit_options *O) { O->threads = ARCFIT_THREADS_MOST + 1; },
       "threads: Value 1025 not in range 0 to 1024"},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.What);
    // Fresh defaults for each case keep one case's change from causing the next one's refusal.
    arcfit_fit_options O = Defaults(1.0);
    K.Change(&O);
    EXPECT_EQ(Message_Of(O), K.Message);
  }
  // Null options are refused by status alone: there is neither a buffer for a message nor room for
  // one.
  EXPECT_EQ(arcfit_fit_options_check(nullptr, nullptr, 0),
            ARCFIT_STATUS_BAD_OPTIONS);
}

// The same double, bit for bit, or NaN for NaN.
bool Same_Double(double A, double B) {
  // Comparing bytes tells 0 from -0, which == would not. NaN needs its own branch, since it never
  // equals itself and may have different bits.
  return std::isnan(A) ? std::isnan(B)
                       : std::memcmp(&A, &B, sizeof A) == 0;
}

// Every option a text sets, as the tool's command line and the page give
// it; a text that is no value of the option's leaves one the check
// refuses, but a seed's, which is refused there and then.
TEST(ApiOptions, ATextSetsItsOptionAsTheToolReadsIt) {
  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *Name;
    const char *Text;
    int Status;
    // Makes the same change directly in the struct, so the expected state is a whole set of
    // options and not one value. The fallbacks are values the check refuses: NaN for a radius, 0
    // for max_iterations, -2 for circles.
    void (*Want)(arcfit_fit_options *);  // from the defaults, radius 1
  } const Cases[] = {
      {"radius", "2.5", 0, [](arcfit_fit_options *O) { O->radius = 2.5; }},
      {"radius", "1e3", 0, [](arcfit_fit_options *O) { O->radius = 1000; }},
      {"radius", "-1", 0, [](arcfit_fit_options *O) { O->radius = -1; }},
      {"radius", "", 0, [](arcfit_fit_options *O) { O->radius = NaN; }},
      {"radius", "abc", 0, [](arcfit_fit_options *O) { O->radius = NaN; }},
      {"radius", "inf", 0, [](arcfit_fit_options *O) { O->radius = NaN; }},
      {"radius", "1e400", 0, [](arcfit_fit_options *O) { O->radius = NaN; }},
      {"radius", "2.5x", 0, [](arcfit_fit_options *O) { O->radius = NaN; }},
      {"tolerance", "0.5", 0,
       [](arcfit_fit_options *O) { O->tolerance = 0.5; }},
      {"tolerance", "x", 0,
       [](arcfit_fit_options *O) { O->tolerance = NaN; }},
      {"max_iterations", "10", 0,
       [](arcfit_fit_options *O) { O->max_iterations = 10; }},
      {"max_iterations", "1e2", 0,
       [](arcfit_fit_options *O) { O->max_iterations = 100; }},
      {"max_iterations", "2.5", 0,
       [](arcfit_fit_options *O) { O->max_iterations = 0; }},
      {"max_iterations", "2147483647", 0,
       [](arcfit_fit_options *O) { O->max_iterations = INT32_MAX; }},
      {"max_iterations", "2147483648", 0,
       [](arcfit_fit_options *O) { O->max_iterations = 0; }},
      {"max_iterations", "-2147483648", 0,
       [](arcfit_fit_options *O) { O->max_iterations = INT32_MIN; }},
      {"max_iterations", "-2147483649", 0,
       [](arcfit_fit_options *O) { O->max_iterations = 0; }},
      {"max_iterations", "", 0,
       [](arcfit_fit_options *O) { O->max_iterations = 0; }},
      {"circles", "all", 0,
       [](arcfit_fit_options *O) { O->circles = ARCFIT_CIRCLES_ALL; }},
      {"circles", "3", 0, [](arcfit_fit_options *O) { O->circles = 3; }},
      {"circles", "1", 0, [](arcfit_fit_options *O) { O->circles = 1; }},
      {"circles", "0", 0, [](arcfit_fit_options *O) { O->circles = -2; }},
      {"circles", "-1", 0, [](arcfit_fit_options *O) { O->circles = -2; }},
      {"circles", "1.5", 0, [](arcfit_fit_options *O) { O->circles = -2; }},
      {"circles", "ALL", 0, [](arcfit_fit_options *O) { O->circles = -2; }},
      {"circles", "", 0, [](arcfit_fit_options *O) { O->circles = -2; }},
      {"band", "0.25", 0, [](arcfit_fit_options *O) { O->band = 0.25; }},
      {"band", "5e-324", 0, [](arcfit_fit_options *O) { O->band = 5e-324; }},
      {"band", "0", 0, [](arcfit_fit_options *O) { O->band = NaN; }},
      {"band", "-0", 0, [](arcfit_fit_options *O) { O->band = NaN; }},
      {"band", "-1", 0, [](arcfit_fit_options *O) { O->band = NaN; }},
      {"band", "x", 0, [](arcfit_fit_options *O) { O->band = NaN; }},
      {"seed", "0", 0, [](arcfit_fit_options *O) { O->seed = 0; }},
      {"seed", "77", 0, [](arcfit_fit_options *O) { O->seed = 77; }},
      {"seed", "18446744073709551615", 0,
       [](arcfit_fit_options *O) { O->seed = UINT64_MAX; }},
      {"seed", "18446744073709551616", ARCFIT_STATUS_BAD_INPUT,
       [](arcfit_fit_options *) {}},
      {"seed", "-1", ARCFIT_STATUS_BAD_INPUT, [](arcfit_fit_options *) {}},
      {"seed", "+1", ARCFIT_STATUS_BAD_INPUT, [](arcfit_fit_options *) {}},
      {"seed", "1e3", ARCFIT_STATUS_BAD_INPUT, [](arcfit_fit_options *) {}},
      {"seed", "7.0", ARCFIT_STATUS_BAD_INPUT, [](arcfit_fit_options *) {}},
      {"seed", " 7", ARCFIT_STATUS_BAD_INPUT, [](arcfit_fit_options *) {}},
      {"seed", "7 ", ARCFIT_STATUS_BAD_INPUT, [](arcfit_fit_options *) {}},
      {"seed", "", ARCFIT_STATUS_BAD_INPUT, [](arcfit_fit_options *) {}},
      {"min_points", "31", 0,
       [](arcfit_fit_options *O) { O->min_points = 31; }},
      {"min_points", "x", 0,
       [](arcfit_fit_options *O) { O->min_points = 0; }},
      {"threads", "2", ARCFIT_STATUS_BAD_INPUT, [](arcfit_fit_options *) {}},
      {"Radius", "2", ARCFIT_STATUS_BAD_INPUT, [](arcfit_fit_options *) {}},
      {"max-iterations", "2", ARCFIT_STATUS_BAD_INPUT,
       [](arcfit_fit_options *) {}},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(std::string(K.Name) + " '" + K.Text + "'");
    // Both sets start equal and the text is applied to one of them only. Comparing the fields
    // afterwards therefore also shows that reading one option leaves the others as they were, and
    // that a refused text changes nothing.
    arcfit_fit_options Got = Defaults(1.0);
    arcfit_fit_options Want = Defaults(1.0);
    K.Want(&Want);
    // The buffer starts with other words, so an empty string after a successful read proves that
    // the call cleared it.
    char Message[128] = "unchanged";
    EXPECT_EQ(arcfit_fit_options_read(&Got, K.Name, K.Text, Message,
                                      sizeof Message),
              K.Status);
    // Every text refused says why, naming the option as the check does.
    const std::string Said = Message;
    // Two kinds of refusal are expected: a seed whose text is no whole number in range, and a name
    // that is not read from text. Threads falls under the second although it is a field of the
    // options.
    if (K.Status == ARCFIT_STATUS_FITTED)
      EXPECT_EQ(Said, "");
    else if (std::string(K.Name) == "seed")
      EXPECT_EQ(Said, std::string("seed: '") + K.Text +
                          "' is not a whole number from 0 to "
                          "18446744073709551615");
    else
      EXPECT_EQ(Said, std::string("'") + K.Name + "' is no option read from text");
    EXPECT_TRUE(Same_Double(Got.radius, Want.radius)) << Got.radius;
    EXPECT_TRUE(Same_Double(Got.tolerance, Want.tolerance)) << Got.tolerance;
    EXPECT_TRUE(Same_Double(Got.band, Want.band)) << Got.band;
    EXPECT_EQ(Got.max_iterations, Want.max_iterations);
    EXPECT_EQ(Got.circles, Want.circles);
    EXPECT_EQ(Got.seed, Want.seed);
    EXPECT_EQ(Got.min_points, Want.min_points);
    EXPECT_EQ(Got.reject, Want.reject);
    EXPECT_EQ(Got.threads, Want.threads);
    EXPECT_EQ(Got.compute, Want.compute);
  }
  arcfit_fit_options O = Defaults(1.0);
  // A null options pointer is refused even with no message buffer; the null name and null text
  // that follow give the same status.
  EXPECT_EQ(arcfit_fit_options_read(nullptr, "radius", "1", nullptr, 0),
            ARCFIT_STATUS_BAD_INPUT);
  EXPECT_EQ(arcfit_fit_options_read(&O, nullptr, "1", nullptr, 0),
            ARCFIT_STATUS_BAD_INPUT);
  // Sixteen bytes hold fifteen characters and the terminating zero, which is just the length of
  // the shortened text expected below.
  char Message[16];
  EXPECT_EQ(arcfit_fit_options_read(&O, "radius", nullptr, Message,
                                    sizeof Message),
            ARCFIT_STATUS_BAD_INPUT);
  EXPECT_EQ(std::string(Message), "options, name a");  // cut to its room
  // The refused calls above must not have touched the radius set by Defaults.
  EXPECT_EQ(O.radius, 1.0);
  // What reaches a terminal is quoted.
  char Long[128];
  EXPECT_EQ(arcfit_fit_options_read(&O, "seed", "7\x1b[2J", Long, sizeof Long),
            ARCFIT_STATUS_BAD_INPUT);
  EXPECT_EQ(std::string(Long),
            "seed: '7\\x1b[2J' is not a whole number from 0 to "
            "18446744073709551615");
}

// Two groups, A and B, their points interleaved (every third is B's), each
// point on a line of its own far from i + 1; point 13, of group A, lies
// off A's circle.
struct T_Two_Groups {
  // Coordinates are interleaved: point i has its x at 2i and its y at 2i + 1, so 36 points take 72
  // values.
  std::vector<double> Xy;
  std::vector<uint32_t> Group_Of;
  std::vector<uint32_t> Lines;
};

T_Two_Groups Two_Groups() {
  const std::vector<T_Point> A = Arc({10, 20}, 5, 0, 300, 24, 1e-4, 1);
  const std::vector<T_Point> B = Arc({-40, 7}, 5, 10, 250, 12, 1e-4, 2);
  T_Two_Groups G;
  std::size_t a = 0;
  std::size_t b = 0;
  for (uint32_t i = 0; i < 36; i++) {
    // Indices 2, 5, 8 and so on go to group 1, which uses up 12 of the 36 points; the other 24
    // belong to group 0. These are the numbers of points in the two arcs, so a and b end exactly
    // at their ends.
    const uint32_t g = i % 3 == 2 ? 1 : 0;
    T_Point P = g == 0 ? A[a++] : B[b++];
    // 13 % 3 is 1, so this point is one of A's. Its shift of 0.3 is far beyond the arcs' noise of
    // 1e-4.
    if (i == 13) P = {P.X + 0.3, P.Y};
    G.Xy.push_back(P.X);
    G.Xy.push_back(P.Y);
    G.Group_Of.push_back(g);
    G.Lines.push_back(1000 + 7 * i);
  }
  return G;
}

// A report names the suspects and inliers by the sample's lines: results
// whose indices are not points of the sample given (or, for groups, not
// of their own group) are refused, never read beyond it.
TEST(ApiReport, ResultsOfOtherPointsAreRefused) {
  const T_Two_Groups G = Two_Groups();
  const std::size_t N = G.Group_Of.size();
  arcfit_fit_options O = Defaults(5.0);
  arcfit_fit_result R[2];
  // One pair of results serves all the cases below; only the sample described to the report
  // changes.
  ASSERT_EQ(arcfit_fit_groups(G.Xy.data(), N, G.Group_Of.data(), 2, &O, R),
            ARCFIT_STATUS_FITTED);
  ASSERT_EQ(R[0].suspect_count, 1u);  // point 13
  const char *Names[] = {"A", "B"};
  const std::size_t Sizes[] = {1, 1};
  std::vector<uint32_t> Swapped = G.Group_Of;
  // R[0] names point 13 as its suspect. With that point now listed under group 1, the result for
  // group 0 no longer matches the sample.
  Swapped[13] = 1;
  const struct {
    const char *Name;
    // Ten points end at index 9, so the suspect at index 13 would lie outside the sample.
    std::size_t N;
    const uint32_t *Group_Of;
    int Status;
  } Cases[] = {{"the points fitted", N, G.Group_Of.data(), ARCFIT_STATUS_FITTED},
               {"fewer points", 10, G.Group_Of.data(), ARCFIT_STATUS_BAD_OPTIONS},
               {"the suspect in the other group", N, Swapped.data(),
                ARCFIT_STATUS_BAD_OPTIONS}};
  arcfit_report_options Report;
  arcfit_report_options_init(&Report);
  for (const auto &K : Cases) {
    SCOPED_TRACE(K.Name);
    // The braces set every field to zero or null first, so the fields not filled below are defined
    // when the report reads them.
    arcfit_sample Sample{};
    Sample.xy = G.Xy.data();
    Sample.n = K.N;
    Sample.lines = G.Lines.data();
    Sample.group_of = K.Group_Of;
    Sample.group_names = Names;
    // The names come with their lengths, one character each for A and B.
    Sample.group_name_sizes = Sizes;
    Sample.groups = 2;
    std::string Text;
    EXPECT_EQ(arcfit_report(R, 2, &Sample, &Report, Append, &Text,
                            nullptr),
              K.Status);
  }
  for (arcfit_fit_result &K : R) arcfit_fit_result_free(&K);
}

TEST(ApiGroups, SuspectsAndInliersAreIndicesIntoAllThePointsNotLines) {
  const T_Two_Groups G = Two_Groups();
  ASSERT_EQ(G.Group_Of[13], 0u);
  const std::size_t N = G.Group_Of.size();
  // The same data is fitted twice. A plain fit keeps the displaced point and lists it as a
  // suspect; a consensus fit leaves it out and lists the points it kept.
  for (int Reject = 0; Reject <= 1; Reject++) {
    SCOPED_TRACE(Reject ? "consensus fit of each group" : "plain fit");
    arcfit_fit_options O = Defaults(5.0);
    O.lines = G.Lines.data();
    O.reject = Reject;
    O.threads = 2;
    arcfit_fit_result R[2];
    ASSERT_EQ(arcfit_fit_groups(G.Xy.data(), N, G.Group_Of.data(), 2, &O, R),
              ARCFIT_STATUS_FITTED)
        << R[0].error << R[1].error;
    // The kind says how the call was made: results of a grouped call stay of the group kind also
    // when each group had a consensus fit.
    for (const arcfit_fit_result &K : R) EXPECT_EQ(K.kind, ARCFIT_KIND_GROUP);
    if (Reject == 0) {
      ASSERT_EQ(R[0].suspect_count, 1u);
      // The index counts through all 36 points, not through the 24 of group A, where this point is
      // only the tenth.
      EXPECT_EQ(R[0].suspects[0], 13u);
      EXPECT_EQ(R[0].points, 24u);
      ASSERT_EQ(R[0].warning_count, 1u);
      EXPECT_EQ(R[0].warnings[0].code, ARCFIT_WARNING_SUSPECTS);
      // The warning names the point by its input line.
      EXPECT_NE(std::string(R[0].warnings[0].text)
                    .find("line " + std::to_string(G.Lines[13])),
                std::string::npos)
          << R[0].warnings[0].text;
    } else {
      // Builds the expected inliers in ascending order: 0, 1, 3, 4 and so on, the 24 indices of
      // group A without 13.
      std::vector<std::size_t> Expected;
      for (std::size_t i = 0; i < N; i++)
        if (G.Group_Of[i] == 0 && i != 13) Expected.push_back(i);
      EXPECT_EQ(std::vector<std::size_t>(R[0].inliers,
                                         R[0].inliers + R[0].inlier_count),
                Expected);
      // The number of points is what the fit used, so it falls from 24 to 23 once the displaced
      // point is left out.
      EXPECT_EQ(R[0].points, 23u);
      EXPECT_EQ(R[0].suspect_count, 0u);
    }
    EXPECT_EQ(R[1].suspect_count, 0u);
    EXPECT_NEAR(R[1].best.centre.x, -40, 1e-3);
    for (arcfit_fit_result &K : R) {
      arcfit_fit_result_free(&K);
      // The second call on the same result is deliberate: a result already freed must be accepted
      // again.
      arcfit_fit_result_free(&K);
    }
  }
}

TEST(ApiGroups, ACallRefusedSaysSoInEveryResult) {
  const T_Two_Groups G = Two_Groups();
  // With two groups the valid numbers are 0 and 1, so the second point's group 2 is one too many.
  const uint32_t Beyond[2] = {0, 2};
  arcfit_fit_options O = Defaults(5.0);
  arcfit_fit_result R[2];
  EXPECT_EQ(arcfit_fit_groups(G.Xy.data(), 2, Beyond, 2, &O, R),
            ARCFIT_STATUS_BAD_INPUT);
  // Although a single point is at fault, the refusal is written into the last result too, so a
  // caller may look at any of them.
  EXPECT_EQ(R[1].status, ARCFIT_STATUS_BAD_INPUT);
  // A search for several circles cannot be combined with groups, and the refusal is for bad
  // options this time, not bad input.
  O.circles = 2;
  EXPECT_EQ(arcfit_fit_groups(G.Xy.data(), 2, G.Group_Of.data(), 2, &O, R),
            ARCFIT_STATUS_BAD_OPTIONS);
  for (arcfit_fit_result &K : R) arcfit_fit_result_free(&K);
}

TEST(ApiFit, EachKindAndWhatItHolds) {
  // Twenty points exactly on the circle take indices 0 to 19, so the point added next has index
  // 20.
  std::vector<T_Point> Points = Arc({3, 4}, 2, 0, 270, 20, 0.0, 1);
  // It lies 2.8 from the centre of a circle of radius 2, hence 0.8 outside it.
  Points.push_back({3, 4 + 2.8});  // off the circle
  const std::vector<T_Point> Second = Arc({30, 4}, 2, 0, 360, 20, 0.0, 1);
  const std::vector<double> One = Interleaved(Points);
  arcfit_fit_options O = Defaults(2.0);
  arcfit_fit_result R;
  ASSERT_EQ(arcfit_fit_circle(One.data(), Points.size(), &O, &R),
            ARCFIT_STATUS_FITTED);
  EXPECT_EQ(R.kind, ARCFIT_KIND_CIRCLE);
  EXPECT_EQ(R.points, 21u);
  ASSERT_EQ(R.suspect_count, 1u);
  EXPECT_EQ(R.suspects[0], 20u);
  // A plain fit uses the points it is given and lists no inliers; only its suspects hint at the
  // stray point.
  EXPECT_EQ(R.inlier_count, 0u);
  arcfit_fit_result_free(&R);

  O.reject = 1;
  ASSERT_EQ(arcfit_fit_circle(One.data(), Points.size(), &O, &R),
            ARCFIT_STATUS_FITTED);
  EXPECT_EQ(R.kind, ARCFIT_KIND_REJECTING);
  EXPECT_EQ(R.points, 20u);
  // The consensus fit keeps the twenty exact points. The last index, 19, shows that the stray
  // point at 20 was not taken in.
  ASSERT_EQ(R.inlier_count, 20u);
  EXPECT_EQ(R.inliers[19], 19u);
  EXPECT_GT(R.samples, 0);
  // Exact points: the centre to what single-precision steps resolve in
  // the points' frame.
  EXPECT_NEAR(R.best.centre.x, 3.0, 1e-6);
  EXPECT_NEAR(R.best.centre.y, 4.0, 1e-6);
  arcfit_fit_result_free(&R);

  // The second circle's points take indices 21 to 40, after the stray point, which now lies
  // between the two groups of inliers.
  Points.insert(Points.end(), Second.begin(), Second.end());
  const std::vector<double> Two = Interleaved(Points);
  // Reject is switched off before circles is set, so that this call asks for the search alone.
  O.reject = 0;
  O.circles = ARCFIT_CIRCLES_ALL;
  arcfit_fit_result *Several = nullptr;
  std::size_t Count = 0;
  char Message[256];
  ASSERT_EQ(arcfit_fit_circles(Two.data(), Points.size(), &O, &Several, &Count,
                               Message, sizeof Message),
            ARCFIT_STATUS_FITTED);
  EXPECT_STREQ(Message, "");
  ASSERT_EQ(Count, 2u);
  // Marks the points already claimed. Finding a mark in the loop below would mean that two circles
  // share a point.
  std::vector<bool> Taken(Points.size(), false);
  for (std::size_t k = 0; k < Count; k++) {
    EXPECT_EQ(Several[k].kind, ARCFIT_KIND_SEVERAL);
    EXPECT_EQ(Several[k].inlier_count, 20u);
    for (std::size_t j = 0; j < Several[k].inlier_count; j++) {
      EXPECT_FALSE(Taken[Several[k].inliers[j]]);
      Taken[Several[k].inliers[j]] = true;
    }
  }
  // The stray point belongs to neither circle, so 40 of the 41 points end up claimed.
  EXPECT_FALSE(Taken[20]);
  arcfit_fit_results_free(Several, Count);

  // Each circle has only 20 points, so a minimum of 30 rules both out.
  O.min_points = 30;
  EXPECT_EQ(arcfit_fit_circles(Two.data(), Points.size(), &O, &Several, &Count,
                               Message, sizeof Message),
            ARCFIT_STATUS_NO_CIRCLE);
  // A search from position 0 alone that returns 0 means the message begins with these words; what
  // follows them is left open.
  EXPECT_EQ(std::string(Message).rfind("no circle of radius 2 ", 0), 0u)
      << Message;
  // Failure resets both outputs, which still held the earlier array and its count. There is then
  // nothing to free.
  EXPECT_EQ(Several, nullptr);
  EXPECT_EQ(Count, 0u);
}

TEST(ApiFit, TheCandidatesSetAsideAreInTheFirstCircleAlone) {
  // A hole of radius 2 and two of 2.2, whose free radius sets them aside.
  std::vector<T_Point> Points = Arc({0, 0}, 2, 0, 360, 40, 0.001, 1);
  // These two circles have 60 points each, more than the wanted ones with 40 and 30, so a choice
  // by number of points alone would take them first.
  for (T_Point C : {T_Point{10, 0}, T_Point{0, 10}})
    for (T_Point P : Arc(C, 2.2, 0, 360, 60, 0.001, 2)) Points.push_back(P);
  for (T_Point P : Arc({-10, 0}, 2, 0, 360, 30, 0.001, 3)) Points.push_back(P);
  const std::vector<double> Xy = Interleaved(Points);
  arcfit_fit_options O = Defaults(2.0);
  O.circles = ARCFIT_CIRCLES_ALL;
  arcfit_fit_result *Several = nullptr;
  std::size_t Count = 0;
  ASSERT_EQ(arcfit_fit_circles(Xy.data(), Points.size(), &O, &Several, &Count,
                               nullptr, 0),
            ARCFIT_STATUS_FITTED);
  // The two circles found are those of radius 2, around the origin and around (-10, 0).
  ASSERT_EQ(Count, 2u);
  ASSERT_EQ(Several[0].rejected_count, 2u);
  for (std::size_t k = 0; k < 2; k++) {
    const arcfit_rejected &R = Several[0].rejected[k];
    EXPECT_EQ(R.reason, ARCFIT_REJECTED_RADIUS);
    EXPECT_STREQ(arcfit_rejection_name(R.reason), "radius");
    EXPECT_EQ(std::string(R.text).rfind("their free radius 2.2", 0), 0u)
        << R.text;
    EXPECT_EQ(R.points, 60u);
    EXPECT_GT(R.band, 0.0);
    EXPECT_GE(R.tries, 1);
    // Both rejected centres lie 10 from the origin, one on each axis, so this distance holds
    // whichever comes first.
    EXPECT_NEAR(std::hypot(R.centre.x, R.centre.y), 10, 0.1);
  }
  // Of two as many points, the one nearer the origin's corner first.
  EXPECT_LT(Several[0].rejected[0].centre.x, Several[0].rejected[1].centre.x);
  // The list of rejected candidates belongs to the whole search. It hangs on the first result
  // only, so a caller going through the results meets it once.
  EXPECT_EQ(Several[1].rejected, nullptr);
  EXPECT_EQ(Several[1].rejected_count, 0u);
  arcfit_fit_results_free(Several, Count);
}

TEST(ApiFit, EachRejectionHasItsName) {
  const struct {
    int Code;
    const char *Name;
  } Cases[] = {{ARCFIT_REJECTED_FEW, "few"},
               {ARCFIT_REJECTED_UNSETTLED, "unsettled"},
               {ARCFIT_REJECTED_FIT, "fit"},
               {ARCFIT_REJECTED_CHANCE, "chance"},
               {ARCFIT_REJECTED_CLUTTER, "clutter"},
               {ARCFIT_REJECTED_LINE, "line"},
               {ARCFIT_REJECTED_RADIUS, "radius"},
               {ARCFIT_REJECTED_COVERAGE, "coverage"},
               {0, "unknown"},
               {9, "unknown"},
               {-1, "unknown"}};
  // Codes that stand for no reason, here 0, 9 and -1, still yield a printable name and not a null
  // pointer.
  for (const auto &K : Cases)
    EXPECT_STREQ(arcfit_rejection_name(K.Code), K.Name) << K.Code;
}

TEST(ApiFit, TheCentreAlonePaysForTheCentreAlone) {
  std::vector<T_Point> Points = Arc({3, 4}, 2, 0, 270, 20, 0.0, 1);
  Points.push_back({3, 4 + 2.8});
  const std::vector<double> Xy = Interleaved(Points);
  arcfit_fit_options O = Defaults(2.0);
  // With no flag set, only the centre is computed. The checks below expect no statistics, free
  // fit, suspects, warnings or path, although the stray point would give a suspect.
  O.compute = 0;
  arcfit_fit_result Bare;
  ASSERT_EQ(arcfit_fit_circle(Xy.data(), Points.size(), &O, &Bare),
            ARCFIT_STATUS_FITTED);
  EXPECT_EQ(Bare.has_statistics, 0);
  EXPECT_EQ(Bare.free_fit.fitted, 0);
  EXPECT_EQ(Bare.suspect_count, 0u);
  EXPECT_EQ(Bare.warning_count, 0u);
  EXPECT_EQ(Bare.best.path, nullptr);
  // The path is not part of the default set and has to be asked for separately.
  O.compute = ARCFIT_COMPUTE_DEFAULT | ARCFIT_COMPUTE_PATH;
  arcfit_fit_result Full;
  ASSERT_EQ(arcfit_fit_circle(Xy.data(), Points.size(), &O, &Full),
            ARCFIT_STATUS_FITTED);
  // The same centre, bit for bit, either way.
  EXPECT_EQ(Bare.best.centre.x, Full.best.centre.x);
  EXPECT_EQ(Bare.best.centre.y, Full.best.centre.y);
  EXPECT_EQ(Full.has_statistics, 1);
  EXPECT_EQ(Full.free_fit.fitted, 1);
  EXPECT_EQ(Full.suspect_count, 1u);
  // The path begins at the seed, so two entries mean that at least one step was recorded after it.
  ASSERT_GE(Full.best.path_count, 2u);
  EXPECT_EQ(Full.best.path[0].x, Full.best.seed.x);
  // The deviation of a point is |P - C| - R about the centre.
  const double Dx = Points[20].X - Full.best.centre.x;
  const double Dy = Points[20].Y - Full.best.centre.y;
  EXPECT_NEAR(arcfit_deviation(&Full, Points[20].X, Points[20].Y),
              std::hypot(Dx, Dy) - 2.0, 1e-15);
  arcfit_fit_result_free(&Bare);
  arcfit_fit_result_free(&Full);
}

// Each warning carries the code of what it says, for each kind of warning
// the fit makes: the code is recorded where the warning is made, and a
// caller may act on it without reading its words.
TEST(ApiFit, EachWarningHasTheCodeOfWhatItSays) {
  // The words each kind of warning begins with, as the tool prints them.
  const struct {
    int Code;
    const char *Words;
  } Said[] = {{ARCFIT_WARNING_RADIUS, "the points fit a circle of radius"},
              {ARCFIT_WARNING_COVERAGE, "the points cover only"},
              {ARCFIT_WARNING_SHORTFALL, "the radius "},
              {ARCFIT_WARNING_AMBIGUOUS, "the centre is ambiguous"},
              {ARCFIT_WARNING_SUSPECTS, "1 point lies farther"}};
  std::vector<T_Point> Outlier = Arc({3, 4}, 2, 0, 270, 20, 1e-4, 1);
  // The added point has index 20 and lies 0.8 outside the circle, the only stray point in this
  // case.
  Outlier.push_back({3, 4 + 2.8});
  const struct {
    const char *Name;
    std::vector<T_Point> Points;
    double Radius;
    int Code;
  } Cases[] = {
      {"a diameter given", Arc({0, 0}, 10, 0, 360, 24, 1e-4, 1), 5.5,
       ARCFIT_WARNING_RADIUS},
      {"a short arc", Arc({0, 0}, 10, 0, 20, 10, 1e-4, 2), 10,
       ARCFIT_WARNING_COVERAGE},
      {"a radius too small", Arc({0, 0}, 10, 0, 360, 24, 1e-4, 3), 9.5,
       ARCFIT_WARNING_SHORTFALL},
      {"two points a diameter apart", {{0, 0}, {2, 0}}, 1,
       ARCFIT_WARNING_AMBIGUOUS},
      {"a point off the circle", Outlier, 2, ARCFIT_WARNING_SUSPECTS}};
  for (const auto &K : Cases) {
    SCOPED_TRACE(K.Name);
    const std::vector<double> Xy = Interleaved(K.Points);
    // K.Radius is the radius given to the fit, which differs from the one the points were made
    // with in the cases about a wrong radius.
    const arcfit_fit_options O = Defaults(K.Radius);
    arcfit_fit_result R;
    ASSERT_EQ(arcfit_fit_circle(Xy.data(), K.Points.size(), &O, &R),
              ARCFIT_STATUS_FITTED)
        << R.error;
    int Found = 0;
    // A case may raise further warnings besides the one it is meant for, so each text is matched
    // against the table and its code compared. The wanted code itself must appear exactly once.
    for (std::size_t k = 0; k < R.warning_count; k++) {
      const std::string Text = R.warnings[k].text;
      Found += R.warnings[k].code == K.Code;
      int Expected = 0;
      for (const auto &W : Said)
        if (Expected == 0 && Text.rfind(W.Words, 0) == 0) Expected = W.Code;
      EXPECT_EQ(R.warnings[k].code, Expected) << Text;
    }
    EXPECT_EQ(Found, 1);
    arcfit_fit_result_free(&R);
  }
}

// What a fit of a sample told, a line each.
void Told(void *Context, const char *Line) {
  // Context is the vector given to the fit. The push makes a std::string from the line, so the
  // text stays available after the callback returns.
  static_cast<std::vector<std::string> *>(Context)->push_back(Line);
}

// A sample filled by hand: Points with lines from First_Line and Weights.
struct T_Hand_Sample {
  std::vector<double> Xy;
  std::vector<uint32_t> Lines;
  // Points into the vectors of this same object. A copy of the struct would still refer to the
  // original's arrays, so it is used where it was built.
  arcfit_sample Sample{};
  T_Hand_Sample(const std::vector<T_Point> &Points, uint32_t First_Line,
                const std::vector<double> &Weights)
      : Xy(Interleaved(Points)) {
    for (std::size_t i = 0; i < Points.size(); i++)
      Lines.push_back(First_Line + static_cast<uint32_t>(i));
    Sample.xy = Xy.data();
    Sample.n = Points.size();
    Sample.lines = Lines.data();
    // An empty vector becomes null, which stands for no weights. Otherwise the pointer is into the
    // caller's vector, which must live as long as the sample; a temporary {} is therefore fine,
    // since nothing of it is kept.
    Sample.weights = Weights.empty() ? nullptr : Weights.data();
    Sample.dimensions = 2;
  }
};

// The tool's and the page's fit of a sample: arcfit_fit_circle with the
// sample's lines and weights, whatever the options held, and each warning
// told as the tool says it.
TEST(ApiSample, OneCircleWithTheSamplesLinesAndWeights) {
  std::vector<T_Point> Points = Arc({3, 4}, 2, 0, 270, 20, 1e-4, 1);
  Points.push_back({3, 4 + 2.8});  // off the circle, line 120
  std::vector<double> Weights;
  // The weights repeat 1, 2, 3, so they are unequal and all positive.
  for (std::size_t i = 0; i < Points.size(); i++)
    Weights.push_back(1.0 + static_cast<double>(i % 3));
  const T_Hand_Sample Hand(Points, 100, Weights);
  arcfit_fit_options O = Defaults(2.0);
  // Only the first element is -1; the other twenty are zero. None of them is positive, so the fit
  // would be refused if these weights were used in place of the sample's.
  const double Refused[21] = {-1.0};  // the sample's replace them
  O.weights = Refused;
  arcfit_fit_result *Results = nullptr;
  std::size_t Count = 0;
  std::vector<std::string> Lines;
  char Message[256] = "x";
  ASSERT_EQ(arcfit_fit_sample(&Hand.Sample, &O, &Results, &Count, Told,
                              &Lines, Message, sizeof Message),
            ARCFIT_STATUS_FITTED)
      << Message;
  EXPECT_STREQ(Message, "");
  ASSERT_EQ(Count, 1u);
  EXPECT_EQ(Results[0].kind, ARCFIT_KIND_CIRCLE);
  EXPECT_EQ(Results[0].weighted, 1);

  // The same fit made directly, with lines and weights set by hand, gives the values the sample's
  // fit must match.
  arcfit_fit_options Direct = Defaults(2.0);
  Direct.lines = Hand.Lines.data();
  Direct.weights = Weights.data();
  arcfit_fit_result R;
  ASSERT_EQ(arcfit_fit_circle(Hand.Xy.data(), Points.size(), &Direct, &R),
            ARCFIT_STATUS_FITTED);
  // The centres are compared for equality, not closeness: both ways must run the same computation
  // on the same numbers.
  EXPECT_EQ(Results[0].best.centre.x, R.best.centre.x);
  EXPECT_EQ(Results[0].best.centre.y, R.best.centre.y);
  std::vector<std::string> Expected;
  // Each warning is told with a prefix and in the order in which the result holds it.
  for (std::size_t k = 0; k < R.warning_count; k++)
    Expected.push_back(std::string("warning: ") + R.warnings[k].text);
  EXPECT_EQ(Lines, Expected);
  ASSERT_FALSE(Lines.empty());
  // The warning told last names the stray point by the sample's line, 100 + 20, not by its index.
  EXPECT_NE(Lines.back().find("line 120"), std::string::npos) << Lines.back();
  arcfit_fit_result_free(&R);
  arcfit_fit_results_free(Results, Count);

  // No teller: the same fit, nothing told.
  ASSERT_EQ(arcfit_fit_sample(&Hand.Sample, &O, &Results, &Count, nullptr,
                              nullptr, nullptr, 0),
            ARCFIT_STATUS_FITTED);
  arcfit_fit_results_free(Results, Count);
}

TEST(ApiSample, SeveralCirclesEachTellTheirWarningsByNumber) {
  // A full circle and 25 degrees of another, a short arc warned of: the
  // second circle's warning.
  std::vector<T_Point> Points = Arc({0, 0}, 2, 0, 360, 30, 1e-4, 1);
  const std::vector<T_Point> Short = Arc({20, 0}, 2, 0, 25, 30, 1e-4, 2);
  Points.insert(Points.end(), Short.begin(), Short.end());
  // The empty weights make this an unweighted sample, with lines counted from 1.
  const T_Hand_Sample Hand(Points, 1, {});
  arcfit_fit_options O = Defaults(2.0);
  O.circles = ARCFIT_CIRCLES_ALL;
  arcfit_fit_result *Results = nullptr;
  std::size_t Count = 0;
  std::vector<std::string> Lines;
  char Message[256];
  ASSERT_EQ(arcfit_fit_sample(&Hand.Sample, &O, &Results, &Count, Told,
                              &Lines, Message, sizeof Message),
            ARCFIT_STATUS_FITTED)
      << Message;
  ASSERT_EQ(Count, 2u);
  std::vector<std::string> Expected;
  // Builds the lines in the order they must be told: circle by circle, numbered from 1, each with
  // its own warnings.
  for (std::size_t c = 0; c < Count; c++) {
    EXPECT_EQ(Results[c].kind, ARCFIT_KIND_SEVERAL);
    for (std::size_t k = 0; k < Results[c].warning_count; k++)
      Expected.push_back("warning: circle " + std::to_string(c + 1) + ": " +
                         Results[c].warnings[k].text);
  }
  EXPECT_EQ(Lines, Expected);
  // Without this, two empty lists would also compare equal and the test would show nothing.
  EXPECT_FALSE(Lines.empty());
  arcfit_fit_results_free(Results, Count);
}

TEST(ApiSample, AFailureSaysWhyAndReturnsNoResults) {
  // 30 degrees of 10 with 0.2 of noise: one step of each stage does not
  // converge.
  const std::vector<T_Point> Noisy = {
      {10.4082, 0},      {9.4781, 0.4515}, {10.0380, 0.9585},
      {9.7858, 1.4070},  {9.7304, 1.8754}, {9.6762, 2.3474},
      {9.2073, 2.7035},  {9.4062, 3.2555}, {9.1230, 3.6523},
      {9.7009, 4.4302},  {8.9285, 4.6030}, {8.5992, 4.9647}};
  const T_Hand_Sample Hand(Noisy, 1, {});
  arcfit_fit_options Plain = Defaults(10.0);
  // Each variant starts from the plain options and changes only what its failure needs.
  arcfit_fit_options Unconverged = Plain;
  Unconverged.max_iterations = 1;
  arcfit_fit_options Unset = Plain;
  Unset.radius = std::numeric_limits<double>::quiet_NaN();
  arcfit_fit_options No_Circle = Plain;
  No_Circle.circles = 2;
  // The sample has twelve points, so no circle can reach thirty.
  No_Circle.min_points = 30;
  const struct {
    const char *Name;
    const arcfit_sample *Sample;
    const arcfit_fit_options *Options;
    int Status;
    const char *Message;  // its beginning
  } Cases[] = {
      {"no sample", nullptr, &Plain, ARCFIT_STATUS_BAD_OPTIONS,
       "sample: NULL"},
      {"no options", &Hand.Sample, nullptr, ARCFIT_STATUS_BAD_OPTIONS,
       "options: NULL"},
      {"options refused", &Hand.Sample, &Unset, ARCFIT_STATUS_BAD_OPTIONS,
       "radius: 'nan' is not a positive finite number"},
      {"one circle not converged", &Hand.Sample, &Unconverged,
       ARCFIT_STATUS_NOT_CONVERGED,
       "did not converge in 1 iterations (last step 0.0731291)"},
      {"no circle among the points", &Hand.Sample, &No_Circle,
       ARCFIT_STATUS_NO_CIRCLE, "no circle of radius 10 "},
  };
  for (const auto &K : Cases) {
    SCOPED_TRACE(K.Name);
    arcfit_fit_result *Results = nullptr;
    // A nonzero start shows that the call itself sets the count to zero when it fails.
    std::size_t Count = 7;
    char Message[256];
    EXPECT_EQ(arcfit_fit_sample(K.Sample, K.Options, &Results, &Count,
                                nullptr, nullptr, Message, sizeof Message),
              K.Status);
    EXPECT_EQ(std::string(Message).rfind(K.Message, 0), 0u) << Message;
    EXPECT_EQ(Results, nullptr);
    EXPECT_EQ(Count, 0u);
  }
  std::size_t Count = 0;
  arcfit_fit_result *Results = nullptr;
  // The results cannot be handed back without both output pointers, so leaving out either one is
  // refused even with a good sample and options.
  EXPECT_EQ(arcfit_fit_sample(&Hand.Sample, &Plain, nullptr, &Count, nullptr,
                              nullptr, nullptr, 0),
            ARCFIT_STATUS_BAD_OPTIONS);
  EXPECT_EQ(arcfit_fit_sample(&Hand.Sample, &Plain, &Results, nullptr,
                              nullptr, nullptr, nullptr, 0),
            ARCFIT_STATUS_BAD_OPTIONS);
}

// A consensus fit judges each circle by its statistics and free radius,
// whatever the caller asks to have computed: with the centre alone, or the
// statistics without the free fit, it still finds the circle (it once
// refused every circle as lying along a line); the result then holds what
// was asked for.
TEST(ApiFit, AConsensusFitFindsItsCircleWhateverIsComputed) {
  std::vector<T_Point> Points = Arc({3, 4}, 2, 0, 270, 30, 1e-3, 4);
  Points.push_back({9, 9});
  const std::vector<double> Xy = Interleaved(Points);
  // Puts all the points in one group, so the grouped call has the same work as the single fit and
  // their centres can be compared.
  const std::vector<uint32_t> Group_Of(Points.size(), 0);
  const unsigned Computed[] = {0, ARCFIT_COMPUTE_STATISTICS,
                               ARCFIT_COMPUTE_FREE_FIT,
                               ARCFIT_COMPUTE_DEFAULT};
  for (const unsigned Compute : Computed) {
    SCOPED_TRACE("compute " + std::to_string(Compute));
    arcfit_fit_options O = Defaults(2.0);
    O.reject = 1;
    O.compute = Compute;
    arcfit_fit_result One;
    arcfit_fit_result Group;
    // Both entry points are run with each choice of what to compute, because each must run its
    // consensus whatever the flags say.
    ASSERT_EQ(arcfit_fit_circle(Xy.data(), Points.size(), &O, &One),
              ARCFIT_STATUS_FITTED)
        << One.error;
    ASSERT_EQ(arcfit_fit_groups(Xy.data(), Points.size(), Group_Of.data(), 1,
                                &O, &Group),
              ARCFIT_STATUS_FITTED)
        << Group.error;
    for (const arcfit_fit_result *R : {&One, &Group}) {
      // The 30 points of the arc are kept and the point at (9, 9) is left out, whichever flags are
      // set.
      EXPECT_EQ(R->inlier_count, 30u);
      // Whatever the consensus needed for its own decisions, the result reports statistics and a
      // free fit only when their flags were set.
      EXPECT_EQ(R->has_statistics,
                (Compute & ARCFIT_COMPUTE_STATISTICS) != 0 ? 1 : 0);
      EXPECT_EQ(R->free_fit.fitted,
                (Compute & ARCFIT_COMPUTE_FREE_FIT) != 0 ? 1 : 0);
    }
    EXPECT_EQ(One.best.centre.x, Group.best.centre.x);
    arcfit_fit_result_free(&One);
    arcfit_fit_result_free(&Group);
  }
}

// What a writer was handed, call by call; it fails (ENOSPC) on call
// Fail_At (from 1), 0 for never.
struct T_Calls {
  std::vector<std::size_t> Sizes;
  std::string Bytes;
  std::size_t Fail_At = 0;
};

int Record(void *Context, const char *Bytes, std::size_t Size) {
  auto *C = static_cast<T_Calls *>(Context);
  // The size is recorded before the test for failure, so a failed call is counted too, while its
  // bytes are not kept.
  C->Sizes.push_back(Size);
  // After the push there is at least one size, so a Fail_At of 0 never matches and the writer
  // never fails.
  if (C->Sizes.size() == C->Fail_At) return ENOSPC;
  C->Bytes.append(Bytes, Size);
  return 0;
}

// A report of many residuals reaches the writer in bounded chunks as it is
// made, never whole; a writer's failure stops it at once, with its code.
// Every JSON document begins with its schema and its input's name; the
// name is the caller's, JSON-escaped, and null when there is none.
TEST(ApiReport, AJsonDocumentNamesItsSchemaAndItsInput) {
  // The points (0, 1), (1, 0), (2, 1) and (1, 2) lie exactly on the circle of radius 1 around (1,
  // 1).
  const double Square[8] = {0, 1, 1, 0, 2, 1, 1, 2};
  arcfit_fit_options O = Defaults(1.0);
  arcfit_fit_result R;
  ASSERT_EQ(arcfit_fit_circle(Square, 4, &O, &R), ARCFIT_STATUS_FITTED);
  arcfit_sample Sample{};
  Sample.xy = Square;
  Sample.n = 4;
  const struct {
    const char *Input;
    const char *Head;  // what follows "schema"
  } Cases[] = {
      {nullptr, "  \"input\": null,\n  \"centre\""},
      {"-", "  \"input\": \"-\",\n  \"centre\""},
      {"a \"b\"\\c\n\x01\xff.csv",
       "  \"input\": \"a \\\"b\\\"\\\\c\\n\\u0001\xef\xbf\xbd.csv\",\n"
       "  \"centre\""},
  };
  for (const auto &K : Cases) {
    SCOPED_TRACE(K.Input != nullptr ? K.Input : "NULL");
    arcfit_report_options Report;
    arcfit_report_options_init(&Report);
    EXPECT_EQ(Report.input, nullptr);
    Report.format = ARCFIT_FORMAT_JSON;
    Report.input = K.Input;
    std::string Text;
    ASSERT_EQ(arcfit_report(&R, 1, &Sample, &Report, Append, &Text,
                            nullptr),
              ARCFIT_STATUS_FITTED);
    EXPECT_EQ(Text.rfind(std::string("{\n  \"schema\": \"") +
                             ARCFIT_JSON_SCHEMA + "\",\n" + K.Head,
                         0),
              0u)
        << Text;
    // Text and CSV name no document.
    for (const int Format : {ARCFIT_FORMAT_TEXT, ARCFIT_FORMAT_CSV}) {
      Report.format = Format;
      // Append adds to what is there, so the JSON text must be cleared first or its schema would
      // still be found.
      Text.clear();
      ASSERT_EQ(arcfit_report(&R, 1, &Sample, &Report, Append, &Text,
                              nullptr),
                ARCFIT_STATUS_FITTED);
      EXPECT_EQ(Text.find("schema"), std::string::npos);
    }
  }
  arcfit_fit_result_free(&R);
}

TEST(ApiReport, ResidualsReachTheWriterInChunksAndAFailureStopsThem) {
  constexpr std::size_t N = 20000;
  const std::vector<T_Point> Points = Arc({1, 2}, 50, 0, 360, N, 1e-3, 7);
  const std::vector<double> Xy = Interleaved(Points);
  arcfit_fit_options O = Defaults(50.0);
  arcfit_fit_result R;
  ASSERT_EQ(arcfit_fit_circle(Xy.data(), N, &O, &R), ARCFIT_STATUS_FITTED);
  arcfit_sample Sample{};
  Sample.xy = Xy.data();
  Sample.n = N;
  for (const int Format :
       {ARCFIT_FORMAT_TEXT, ARCFIT_FORMAT_JSON, ARCFIT_FORMAT_CSV}) {
    SCOPED_TRACE(Format);
    arcfit_report_options Report;
    arcfit_report_options_init(&Report);
    Report.format = Format;
    Report.residuals = 1;
    T_Calls Whole;
    // Starts at a value that is not success, so the 0 checked below must have been written by the
    // call.
    int Code = -1;
    ASSERT_EQ(arcfit_report(&R, 1, &Sample, &Report, Record, &Whole, &Code),
              ARCFIT_STATUS_FITTED);
    EXPECT_EQ(Code, 0);
    // Some 40 bytes a point: the report is many times a chunk of 64 KiB.
    ASSERT_GT(Whole.Bytes.size(), 10u * 65536u);
    ASSERT_GT(Whole.Sizes.size(), 10u);
    // A chunk may run past 64 KiB by what was being written when it filled, but stays under twice
    // that size.
    for (const std::size_t Size : Whole.Sizes) EXPECT_LT(Size, 2u * 65536u);
    // The sample has no lines, so points are numbered from 1 and the last one is N. Finding it in
    // each format shows that the report runs to its end.
    const std::string Last =
        Format == ARCFIT_FORMAT_TEXT  ? "\n" + std::to_string(N) + " "
        : Format == ARCFIT_FORMAT_CSV ? "\n" + std::to_string(N) + ","
                                      : "\"line\": " + std::to_string(N) + ",";
    EXPECT_NE(Whole.Bytes.find(Last), std::string::npos);
    T_Calls Failing;
    // Failing at the third call lets two chunks through, so the stop happens in the middle of the
    // report.
    Failing.Fail_At = 3;
    ASSERT_EQ(arcfit_report(&R, 1, &Sample, &Report, Record, &Failing, &Code),
              ARCFIT_STATUS_UNWRITTEN);
    EXPECT_EQ(Code, ENOSPC);
    EXPECT_EQ(Failing.Sizes.size(), 3u);  // nothing after the failed write
    // What the writer kept before it failed must be the start of the complete report, byte for
    // byte.
    EXPECT_EQ(Failing.Bytes, Whole.Bytes.substr(0, Failing.Bytes.size()));
  }
  arcfit_fit_result_free(&R);
}

TEST(ApiFit, TheTraceHasOneLineACall) {
  const double Square[8] = {0, 1, 1, 0, 2, 1, 1, 2};
  std::vector<std::string> Lines;
  arcfit_fit_options O = Defaults(1.0);
  O.trace_context = &Lines;
  // The lambda captures nothing, so it converts to the plain callback the options hold, and it
  // reaches the vector through trace_context.
  O.trace = [](void *Context, const char *Line) {
    static_cast<std::vector<std::string> *>(Context)->push_back(Line);
  };
  arcfit_fit_result R;
  ASSERT_EQ(arcfit_fit_circle(Square, 4, &O, &R), ARCFIT_STATUS_FITTED);
  ASSERT_FALSE(Lines.empty());
  for (const std::string &Line : Lines) {
    // The first line break must also be the last character: one call carries one whole line, its
    // break included.
    EXPECT_EQ(Line.find('\n'), Line.size() - 1) << Line;
    EXPECT_NE(Line.find(" ::: C=[ "), std::string::npos) << Line;
  }
  arcfit_fit_result_free(&R);
}

TEST(ApiFit, PointsThatAreNotFiniteAreRefused) {
  // The infinity is the y of the second point; the other coordinates are ordinary numbers.
  const double Xy[6] = {0, 1, 1, std::numeric_limits<double>::infinity(), 2, 1};
  arcfit_fit_options O = Defaults(1.0);
  arcfit_fit_result R;
  EXPECT_EQ(arcfit_fit_circle(Xy, 3, &O, &R), ARCFIT_STATUS_BAD_INPUT);
  EXPECT_EQ(R.status, ARCFIT_STATUS_BAD_INPUT);
  EXPECT_STRNE(R.error, "");
  // A refused fit leaves a result with its status and error text, and it is released like any
  // other.
  arcfit_fit_result_free(&R);
}

}  // namespace

namespace {

// A weight that is not positive and finite is refused by every entry
// point, naming the point's line: the caller's lines, else its place from
// 1. The shapes in space take no weights.
TEST(ApiWeights, EveryEntryPointRefusesABadWeightNamingItsLine) {
  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  static constexpr double Inf = std::numeric_limits<double>::infinity();
  const std::vector<double> Xy = Interleaved(Arc({1, 2}, 3, 0, 300, 8, 0, 1));
  const uint32_t Lines[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  const uint32_t Group_Of[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  struct Case {
    std::size_t At;
    double Weight;
    // The same bad weight is expected under two names: its place counted from 1 without lines, and
    // Lines[At] with them. For At = 4 these are 5 and 14.
    const char *Without_Lines;
    const char *With_Lines;
  } const Cases[] = {
      {4, -1, "line 5: weight -1 is not positive",
       "line 14: weight -1 is not positive"},
      {0, 0, "line 1: weight 0 is not positive",
       "line 10: weight 0 is not positive"},
      {7, -0.0, "line 8: weight -0 is not positive",
       "line 17: weight -0 is not positive"},
      {2, NaN, "line 3: weight nan is not finite",
       "line 12: weight nan is not finite"},
      {3, Inf, "line 4: weight inf is not finite",
       "line 13: weight inf is not finite"},
  };
  for (const Case &K : Cases) {
    // The other seven weights are a valid 2, so only the one at K.At can cause the refusal.
    std::vector<double> Weights(8, 2.0);
    Weights[K.At] = K.Weight;
    // The null is cast because the elements of the braced list must have one common type.
    for (const uint32_t *Given : {static_cast<const uint32_t *>(nullptr), Lines}) {
      const char *Expected = Given != nullptr ? K.With_Lines : K.Without_Lines;
      SCOPED_TRACE(Expected);
      arcfit_fit_options O = Defaults(3.0);
      O.weights = Weights.data();
      O.lines = Given;
      // A bad weight must be caught both by the plain fit and by the consensus fit.
      for (int Reject : {0, 1}) {
        O.reject = Reject;
        arcfit_fit_result R;
        EXPECT_EQ(arcfit_fit_circle(Xy.data(), 8, &O, &R),
                  ARCFIT_STATUS_BAD_INPUT);
        EXPECT_STREQ(R.error, Expected);
        arcfit_fit_result_free(&R);
      }
      O.reject = 0;
      O.circles = 2;
      arcfit_fit_result *Found = nullptr;
      // Starts nonzero so that the check for zero shows that the failed call reset it.
      std::size_t Count = 1;
      char Message[128];
      EXPECT_EQ(arcfit_fit_circles(Xy.data(), 8, &O, &Found, &Count, Message,
                                   sizeof Message),
                ARCFIT_STATUS_BAD_INPUT);
      EXPECT_STREQ(Message, Expected);
      EXPECT_EQ(Found, nullptr);
      EXPECT_EQ(Count, 0u);
      // Circles is put back because a grouped fit refuses it as a bad option, which would hide the
      // status for bad input expected here.
      O.circles = 0;
      arcfit_fit_result Groups[2];
      EXPECT_EQ(arcfit_fit_groups(Xy.data(), 8, Group_Of, 2, &O, Groups),
                ARCFIT_STATUS_BAD_INPUT);
      // Only one of the groups contains the bad weight, yet both results must carry the refusal.
      for (arcfit_fit_result &G : Groups) {
        EXPECT_EQ(G.status, ARCFIT_STATUS_BAD_INPUT);
        arcfit_fit_result_free(&G);
      }
    }
  }
  arcfit_fit_options O = Defaults(3.0);
  EXPECT_EQ(O.weights, nullptr);
  const double One[3] = {1, 1, 1};
  O.weights = One;
  char Message[128];
  EXPECT_EQ(arcfit_fit_options_check(&O, Message, sizeof Message),
            ARCFIT_STATUS_FITTED);
  // The very options the general check has just accepted are refused once the shape is a sphere,
  // because they carry weights.
  EXPECT_EQ(arcfit_fit_options_check_shape(&O, ARCFIT_SHAPE_SPHERE, Message,
                                           sizeof Message),
            ARCFIT_STATUS_BAD_OPTIONS);
  EXPECT_STREQ(Message, "weights: not for a sphere");
  const double Xyz[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  arcfit_space_result S;
  // The fit applies the same rule itself, so a caller who skips the check is still refused.
  EXPECT_EQ(arcfit_fit_sphere(Xyz, 3, &O, &S), ARCFIT_STATUS_BAD_OPTIONS);
  arcfit_space_result_free(&S);
}

// The result says whether the points were weighed, for each kind; the
// read sample hands its weights over, and a hand-filled one's are copied
// into the report's sample.
TEST(ApiWeights, ResultsSayTheyAreWeightedAndTheReaderGivesTheWeights) {
  // Fields are separated by semicolons and the decimal mark is a comma, so 0,5 must be read as 0.5
  // and the last point as (0.3, 0.3).
  const char Text[] = "x;y;w\n0;1;4\n1;0;1\n2;1;0,5\n1;2;2\n0,3;0,3;1\n";
  arcfit_read_options Reading;
  arcfit_read_options_init(&Reading);
  EXPECT_EQ(Reading.weights, nullptr);
  // The weights are chosen by the name of their column in the header.
  Reading.weights = "w";
  arcfit_sample Sample;
  char Message[256];
  // The size leaves out the zero that ends the array, which is not part of the text.
  ASSERT_EQ(arcfit_read_text(Text, sizeof Text - 1, "in", &Reading, &Sample,
                             Message, sizeof Message),
            ARCFIT_STATUS_FITTED)
      << Message;
  ASSERT_NE(Sample.weights, nullptr);
  EXPECT_EQ(std::vector<double>(Sample.weights, Sample.weights + Sample.n),
            (std::vector<double>{4, 1, 0.5, 2, 1}));
  arcfit_fit_options O = Defaults(1.0);
  // Points into the sample, which must not be freed before the last fit that uses these options.
  O.lines = Sample.lines;
  for (const double *Weights : {static_cast<const double *>(nullptr),
                                Sample.weights}) {
    O.weights = Weights;
    arcfit_fit_result R;
    ASSERT_EQ(arcfit_fit_circle(Sample.xy, Sample.n, &O, &R),
              ARCFIT_STATUS_FITTED);
    EXPECT_EQ(R.weighted, Weights != nullptr ? 1 : 0);
    std::string Json;
    arcfit_report_options Report;
    arcfit_report_options_init(&Report);
    Report.format = ARCFIT_FORMAT_JSON;
    // The sample holds its weights in both rounds, yet the report may say weighted only in the
    // second: it goes by how the result was fitted, not by what the sample contains.
    EXPECT_EQ(arcfit_report(
                  &R, 1, &Sample, &Report,
                  [](void *To, const char *Bytes, std::size_t Size) {
                    static_cast<std::string *>(To)->append(Bytes, Size);
                    // Zero tells the report that the bytes were taken; any other value would be a
                    // failure.
                    return 0;
                  },
                  &Json, nullptr),
              ARCFIT_STATUS_FITTED);
    EXPECT_EQ(Json.find("\"weighted\": true") != std::string::npos,
              Weights != nullptr);
    arcfit_fit_result_free(&R);
  }
  const uint32_t Group_Of[5] = {0, 0, 0, 0, 0};
  arcfit_fit_result G;
  // The options still hold the sample's weights from the last round of the loop, so this grouped
  // fit is weighted.
  ASSERT_EQ(arcfit_fit_groups(Sample.xy, Sample.n, Group_Of, 1, &O, &G),
            ARCFIT_STATUS_FITTED);
  EXPECT_EQ(G.weighted, 1);
  arcfit_fit_result_free(&G);
  arcfit_sample_free(&Sample);
  // Freeing also clears the pointer, so the sample does not keep the address of released weights.
  EXPECT_EQ(Sample.weights, nullptr);
}

}  // namespace
