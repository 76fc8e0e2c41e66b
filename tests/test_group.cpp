// Groups: the reader's group column, the index of each group's points, and
// the fits of many groups on many threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <arcfit/fit.h>

#include "circles.h"
#include "fit/Group.h"
#include "fit/Threads.h"
#include "fit/circle/Passes.h"
#include "fit/circle/Outlying.h"
#include "fit/read/Reader.h"
#include "programs.h"

namespace {

// Reads Text as an input named "in", the name that opens the messages about single records. The
// sample comes back whether or not the reading succeeds, so a test can also check what a refused
// input leaves in it.
T_Sample Parse(const std::string &Text, const std::string &Columns,
               const std::string &Group, std::string *Error) {
  T_Reader_Options Options;
  Options.Columns = Columns;
  Options.Group = Group;
  T_Sample Sample;
  // The message is only meant when the reading fails.
  if (Reader_Parse(Text, "in", Options, &Sample, Error)) Error->clear();
  return Sample;
}

// One input and what its reading must give. Group_Of and Lines hold one entry for each point; an
// entry of Group_Of is an index into Names, and an entry of Lines is the line, counted from 1, on
// which the point's record starts.
struct Grouped_Case {
  const char *What;
  std::string Text;
  const char *Columns;
  const char *Group;
  std::vector<std::string> Names;
  std::vector<uint32_t> Group_Of;
  std::vector<uint32_t> Lines;
};

TEST(ReaderGroup, NamesInOrderOfFirstAppearanceEachPointItsGroup) {
  const Grouped_Case Cases[] = {
      {"by name, interleaved",
       "id,x,y\nB,1,2\nA,3,4\nB,5,6\n\n# note\nC,7,8\nA,9,10\n",
       "x,y",
       "id",
       {"B", "A", "C"},
       {0, 1, 0, 2, 1},
       {2, 3, 4, 7, 8}},
      {"by number, without a header",
       "1 2 7\n3 4 7\n5 6 8\n",
       "",
       "3",
       {"7", "8"},
       {0, 0, 1},
       {1, 2, 3}},
      {"the name's case ignored when no name matches exactly",
       "X;Y;Feature\n1;2;bore\n3;4;bore\n",
       "1,2",
       "feature",
       {"bore"},
       {0, 0},
       {2, 3}},
      {"numeric ids are text: 01 and 1 differ",
       "n,x,y\n01,1,2\n1,3,4\n01,5,6\n",
       "2,3",
       "n",
       {"01", "1"},
       {0, 1, 0},
       {2, 3, 4}},
      {"spaces inside kept, at the ends trimmed",
       "f;x;y\n  bore 2 ;1;2\nbore 2;3;4\n",
       "x,y",
       "f",
       {"bore 2"},
       {0, 0},
       {2, 3}},
      {"quoted: doubled quotes, separators, '#' and a line break",
       "f,x,y\n\"say \"\"hi\"\", #1\",1,2\n\"two\nlines\",3,4\n",
       "x,y",
       "f",
       {"say \"hi\", #1", "two\nlines"},
       {0, 1},
       {2, 3}},
      // A quoted field after the group's must not overwrite its text.
      {"a quoted group before quoted coordinates",
       "\"f\",\"x\",\"y\"\n\"A\",\"1\",\"2\"\n\"B\",\"3\",\"4\"\n",
       "x,y",
       "f",
       {"A", "B"},
       {0, 1},
       {2, 3}},
      {"UTF-8 and control bytes as read",
       "x;y;g\n1;2;\xc3\x98 40\n3;4;\"a\x01\"\n",
       "",
       "g",
       {"\xc3\x98 40", "a\x01"},
       {0, 1},
       {2, 3}},
      {"decimal commas beside a text column",
       "g\tx\ty\nA\t1,5\t2\nA\t3\t4,25\n",
       "2,3",
       "1",
       {"A"},
       {0, 0},
       {2, 3}},
  };
  for (const Grouped_Case &C : Cases) {
    SCOPED_TRACE(C.What);
    std::string Error;
    const T_Sample S = Parse(C.Text, C.Columns, C.Group, &Error);
    EXPECT_EQ(Error, "");
    EXPECT_EQ(S.Group_Names, C.Names);
    EXPECT_EQ(S.Group_Of, C.Group_Of);
    EXPECT_EQ(S.Lines, C.Lines);
  }
}

TEST(ReaderGroup, WithoutAGroupColumnNoGroups) {
  std::string Error;
  const T_Sample S = Parse("a,x,y\nA,1,2\n", "2,3", "", &Error);
  EXPECT_EQ(Error, "");
  // One point read shows that the empty groups below come from the missing group column and not
  // from a failed reading. The text in column a does no harm, since the columns are picked as 2
  // and 3.
  EXPECT_EQ(S.Points.size(), 1u);
  EXPECT_TRUE(S.Group_Of.empty());
  EXPECT_TRUE(S.Group_Names.empty());
}

// An input that must be refused, with the whole message expected. A bad choice of column is
// reported under "--group", a record without a group name under the input's name, line and column.
struct Refused_Case {
  std::string Text;
  const char *Columns;
  const char *Group;
  const char *Error;
};

TEST(ReaderGroup, ABadGroupColumnOrFieldIsRefused) {
  const Refused_Case Cases[] = {
      {"f,x,y\nA,1,2\n", "x,y", "g",
       "--group: no column named 'g'; the header names: f, x, y"},
      {"id,x,Id\nA,1,2\n", "2,3", "ID",
       "--group: more than one column is named 'ID': 1 'id', 3 'Id'"},
      {"f,x,y\nA,1,2\n", "x,y", "4",
       "--group: no column 4; the header on line 1 names 3"},
      {"A,1,2\n", "2,3", "f",
       "--group: 'f' is a column name, but the input has no header line"},
      {"1,2,3\n", "", "0",
       "--group: column 0 is not a column number (columns count from 1)"},
      {"f,x,y\nA,1,2\n", "x,y", "x", "--group: column 2 is the x column"},
      {"1,2,3\n", "", "2", "--group: column 2 is the y column"},
      // Checked when the input has no line to read, too.
      {"", "", "1", "--group: column 1 is the x column"},
      {"f,x,y\nA,1,2\n,3,4\n", "x,y", "f", "in:3: column 1: no group name"},
      {"f;x;y\nA;1;2\n  ;3;4\n", "x,y", "f", "in:3: column 1: no group name"},
      {"f,x,y\nA,1,2\n\"\",3,4\n", "x,y", "f", "in:3: column 1: no group name"},
      {"1 2 A\n3 4\n", "", "3", "in:2: column 3: no group name"},
  };
  for (const Refused_Case &C : Cases) {
    SCOPED_TRACE(C.Text);
    std::string Error;
    const T_Sample S = Parse(C.Text, C.Columns, C.Group, &Error);
    EXPECT_EQ(Error, C.Error);
    EXPECT_TRUE(S.Points.empty());
    EXPECT_TRUE(S.Group_Of.empty());
    EXPECT_TRUE(S.Group_Names.empty());
  }
}

// Records that straddle the reader's blocks of 1 MiB are read again from
// their start: their group must be counted once, from the whole field.
TEST(ReaderGroup, AFileReadInBlocksGivesTheGroupsOfTheWholeText) {
  std::string Text = "feature,x,y\n";
  char Line[96];
  // 1013 is prime and does not divide 7919, so any 1013 records in a row name each group once. The
  // record for i = 1 has 7919 - 7 * 1013 = 828, which is the second name expected below. The comma
  // in the name makes the quotes necessary, so a record cut inside its quoted field is among the
  // things a block's end can cause.
  for (int i = 0; i < 120000; i++) {
    (void)std::snprintf(Line, sizeof Line, "\"group %d of, many\",%d.25,%d\n",
                        (i * 7919) % 1013, i, -i);
    Text += Line;
  }
  // Over 3 MiB of text means that the file cannot fit in three blocks, so the reading has to cross
  // several block ends.
  ASSERT_GT(Text.size(), 3u << 20);
  Scratch Dir;
  Spill(Dir.File("in.csv"), Text);
  T_Reader_Options Options;
  Options.Columns = "x,y";
  Options.Group = "feature";
  T_Sample Whole;
  T_Sample Blocks;
  std::string Error;
  // The text parsed from memory is the reference for the file read in blocks. Both get the same
  // options and the same contents, so a difference between the two samples can come only from the
  // way they are read.
  ASSERT_TRUE(Reader_Parse(Text, "in", Options, &Whole, &Error)) << Error;
  ASSERT_TRUE(Reader_Read(Dir.File("in.csv"), "in", Options, &Blocks, &Error))
      << Error;
  EXPECT_EQ(Whole.Group_Names.size(), 1013u);
  EXPECT_EQ(Whole.Group_Names[1], "group 828 of, many");
  EXPECT_EQ(Blocks.Group_Names, Whole.Group_Names);
  EXPECT_EQ(Blocks.Group_Of, Whole.Group_Of);
  EXPECT_EQ(Blocks.Lines, Whole.Lines);
}

/* the index */

T_Sample Of_Groups(const std::vector<uint32_t> &Group_Of, std::size_t Groups) {
  // Point i is (i, 0) on line i + 1, so X equals the line less one for each point.
  // Expect_Every_Group_Once uses this to notice a point that was handed over with another point's
  // line.
  T_Sample S;
  for (std::size_t i = 0; i < Group_Of.size(); i++) {
    S.Points.push_back({static_cast<double>(i), 0.0});
    S.Lines.push_back(static_cast<uint32_t>(i + 1));
  }
  S.Group_Of = Group_Of;
  for (std::size_t g = 0; g < Groups; g++)
    S.Group_Names.push_back(std::to_string(g));
  return S;
}

// Order lists the points' indices group after group, and group g has those from Start[g] up to but
// not including Start[g + 1]. For 0, 1, 0, 2, 1, 0 the groups hold points 0 2 5, then 1 4, then 3,
// with Start at 0, 3, 5, 6. Start therefore has one entry more than there are groups, and is {0}
// when there are none.
struct Index_Case {
  std::vector<uint32_t> Group_Of;
  std::size_t Groups;
  std::vector<uint32_t> Order;
  std::vector<uint32_t> Start;
};

TEST(GroupIndex, EachGroupsPointsInInputOrder) {
  const Index_Case Cases[] = {
      {{}, 0, {}, {0}},
      {{0}, 1, {0}, {0, 1}},
      {{0, 0, 0}, 1, {0, 1, 2}, {0, 3}},
      {{0, 1, 0, 2, 1, 0}, 3, {0, 2, 5, 1, 4, 3}, {0, 3, 5, 6}},
      {{0, 1, 2, 3}, 4, {0, 1, 2, 3}, {0, 1, 2, 3, 4}},
      {{0, 1, 1, 1, 1, 0}, 2, {0, 5, 1, 2, 3, 4}, {0, 2, 6}},
  };
  for (const Index_Case &C : Cases) {
    const T_Group_Index I = Group_Index(Of_Groups(C.Group_Of, C.Groups));
    EXPECT_EQ(I.Order, C.Order);
    EXPECT_EQ(I.Start, C.Start);
    EXPECT_EQ(Group_Count(I), C.Groups);
  }
}

/* the runner */

using T_Group_Work = std::function<void(std::size_t, const T_Group_Points &)>;

// Run (a runner given the work) takes each group of the points of
// Group_Of once, with its own points in input order.
void Expect_Every_Group_Once(
    const std::vector<uint32_t> &Group_Of, std::size_t Groups,
    const std::function<void(const T_Sample &, const T_Group_Index &,
                             const T_Group_Work &)> &Run) {
  const T_Sample S = Of_Groups(Group_Of, Groups);
  const T_Group_Index I = Group_Index(S);
  // The work may run on several threads at once, so the counts are atomic and a group taken twice
  // shows as 2. Lines needs no lock as long as each group goes to one thread: it has its full size
  // beforehand, and a thread writes only the element of its own group.
  std::vector<std::atomic<int>> Seen(Groups);
  std::vector<std::vector<uint32_t>> Lines(Groups);
  // The work refers to locals of this function, and the checks after it read them without a lock.
  // Run must therefore return only when all its work has ended.
  Run(S, I, [&](std::size_t g, const T_Group_Points &P) {
    Seen[g]++;
    Lines[g] = P.Lines;
    for (std::size_t k = 0; k < P.Points.size(); k++)
      EXPECT_EQ(P.Points[k].X, P.Lines[k] - 1.0);
  });
  for (uint32_t g = 0; g < Groups; g++) {
    // A group that was never taken has a count of 0 here, so it fails even where an empty list of
    // lines would have matched.
    EXPECT_EQ(Seen[g].load(), 1);
    std::vector<uint32_t> Expected;
    for (uint32_t i = 0; i < Group_Of.size(); i++)
      if (Group_Of[i] == g) Expected.push_back(i + 1);
    ASSERT_EQ(Lines[g], Expected) << "group " << g;
  }
}

std::vector<uint32_t> Scattered_Groups() {
  std::vector<uint32_t> Group_Of;
  // 997 is prime, so the first 997 points visit each group once, in the order 0, 31, 62 and so on.
  // 5000 is 5 * 997 + 15: 15 groups get six points and the others five, and the points of a group
  // lie 997 apart in the input.
  for (uint32_t i = 0; i < 5000; i++) Group_Of.push_back((i * 31) % 997);
  return Group_Of;
}

TEST(GroupRun, EveryGroupOnceWithItsOwnPointsOnAnyNumberOfThreads) {
  // The counts lie on both sides of the 997 groups: 5000 threads would be more than there is work
  // for. 0 names no count and leaves the choice to the runner.
  for (const std::size_t Threads : {1u, 2u, 7u, 0u, 5000u}) {
    SCOPED_TRACE(Threads);
    Expect_Every_Group_Once(
        Scattered_Groups(), 997,
        [&](const T_Sample &S, const T_Group_Index &I, const T_Group_Work &W) {
          Group_Run(S, I, Threads, W);
        });
  }
}

// One pool for run after run, as a stream's batches take it: each run
// takes every group once on the pool's threads, whatever the number of
// groups against the threads, and a run that fails leaves the pool whole.
TEST(GroupPool, RunAfterRunEveryGroupOnceOnItsThreads) {
  for (const std::size_t Threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(Threads);
    // The pool lives through all the runs below, so a run that left something behind would upset
    // the next one. The runs go from many groups to none, one and three, which with 8 threads
    // leaves some of them without work.
    Group_Pool Pool(Threads);
    EXPECT_EQ(Pool.Count(), Threads);
    const auto On_Pool = [&](const T_Sample &S, const T_Group_Index &I,
                             const T_Group_Work &W) {
      Group_Run(S, I, &Pool, W);
    };
    const std::vector<uint32_t> Few = {0, 1, 0, 2, 1, 0};
    Expect_Every_Group_Once(Scattered_Groups(), 997, On_Pool);
    Expect_Every_Group_Once({}, 0, On_Pool);
    Expect_Every_Group_Once({0, 0}, 1, On_Pool);
    Expect_Every_Group_Once(Few, 3, On_Pool);
    std::atomic<bool> Beyond{false};
    // The first argument is the number of the thread, which has to stay below Count() if a caller
    // is to index data kept per thread by it. The flag is atomic because the callbacks may run at
    // the same time.
    Pool.Each(100, [&](std::size_t Thread, std::size_t) {
      if (Thread >= Pool.Count()) Beyond = true;
    });
    EXPECT_FALSE(Beyond.load());
    // An exception thrown in the work has to come out of Each in the calling thread. The full run
    // after it shows that neither the exception nor the work it cut short is carried over.
    EXPECT_THROW(Pool.Each(50,
                           [](std::size_t, std::size_t g) {
                             if (g == 7) throw std::runtime_error("seven");
                           }),
                 std::runtime_error);
    Expect_Every_Group_Once(Scattered_Groups(), 997, On_Pool);
  }
}

TEST(GroupRun, AFittersExceptionReachesTheCallerAndStopsTheRest) {
  std::vector<uint32_t> Group_Of(1000);
  // Each point is a group of its own, so there are 1000 short pieces of work and the failing one
  // comes early.
  for (uint32_t i = 0; i < 1000; i++) Group_Of[i] = i;
  const T_Sample S = Of_Groups(Group_Of, 1000);
  const T_Group_Index I = Group_Index(S);
  for (const std::size_t Threads : {1u, 4u}) {
    std::atomic<int> Done{0};
    try {
      Group_Run(S, I, Threads, [&](std::size_t g, const T_Group_Points &) {
        // The throw comes before the count goes up, so Done leaves out the failing group and could
        // reach 999 at most.
        if (g == 10) throw std::runtime_error("group ten");
        // On several threads the others would finish every group in the
        // time one exception takes to leave its thread: each takes a while.
        if (Threads > 1)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Done++;
      });
      // Reached only when Group_Run returns normally, which would mean that the exception was
      // lost.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &Error) {
      EXPECT_STREQ(Error.what(), "group ten");
    }
    // Those begun before the failure was seen end; no new ones begin.
    EXPECT_LT(Done.load(), 1000 - 1);
    if (Threads == 1) {
      // One thread takes the groups in order, so exactly groups 0 to 9 are done before group 10
      // throws.
      EXPECT_EQ(Done.load(), 10);
    }
  }
}

// What Count gives with the process held to the first of its cores, as
// taskset -c holds it; 0 when the affinity cannot be set.
template <class Counter>
std::size_t On_One_Core(Counter &&Count) {
  // The mask is saved first so that it can be put back after the count. The callers expect 1, so
  // the 0 returned on failure makes the test fail instead of passing unnoticed.
  cpu_set_t Own;
  CPU_ZERO(&Own);
  if (sched_getaffinity(0, sizeof Own, &Own) != 0) return 0;
  // Core 0 may itself be outside the allowed set, so the first allowed one is looked up. The
  // search ends because a running process has at least one core in its mask.
  int First = 0;
  while (!CPU_ISSET(First, &Own)) First++;
  cpu_set_t One;
  CPU_ZERO(&One);
  CPU_SET(First, &One);
  if (sched_setaffinity(0, sizeof One, &One) != 0) return 0;
  // Count has to return normally, since the full mask is put back by the statement after it.
  // Otherwise the rest of the tests would run on one core.
  const std::size_t Counted = Count();
  (void)sched_setaffinity(0, sizeof Own, &Own);
  return Counted;
}

// The cores of the process's affinity, not the machine's: a process held
// to one core takes one thread, for the groups' fits and the reader alike.
TEST(GroupRun, ThreadsFollowTheCoresTheProcessMayUse) {
  cpu_set_t Own;
  CPU_ZERO(&Own);
  ASSERT_EQ(sched_getaffinity(0, sizeof Own, &Own), 0);
  EXPECT_EQ(Threads_Available(), static_cast<unsigned>(CPU_COUNT(&Own)));
  EXPECT_EQ(On_One_Core([] { return std::size_t{Threads_Available()}; }), 1u);
  // 100 groups are more than the one core, so it is the core and not the number of groups that
  // limits the answer.
  EXPECT_EQ(On_One_Core([] { return Group_Threads(0, 100); }), 1u);
  EXPECT_EQ(On_One_Core([] { return std::size_t{Reader_Threads()}; }), 1u);
}

// A call's bound on threads holds for whatever its thread starts, the
// groups' threads too, and ends with the call; scopes nest.
TEST(GroupRun, ACallsBoundOnThreadsHoldsWhileItRuns) {
  // Taken before any scope is open, so it is the unbounded number to compare with. The
  // expectations use the smaller of it and the bound, which lets the test hold on a machine with a
  // single core too.
  const unsigned Cores = Threads_Available();
  {
    const Threads_Scope Two(2);
    EXPECT_EQ(Threads_Available(), std::min(Cores, 2u));
    EXPECT_EQ(Group_Threads(0, 100), std::min<std::size_t>(Cores, 2));
    EXPECT_EQ(Passes_Threads(0, std::size_t{1} << 20),
              static_cast<int32_t>(std::min(Cores, 2u)));
    EXPECT_EQ(Reader_Threads(), std::min(Cores, 2u));
    {
      const Threads_Scope One(1);
      EXPECT_EQ(Threads_Available(), 1u);
      EXPECT_EQ(Passes_Threads(0, std::size_t{1} << 20), 1);
    }
    // The inner scope has closed, and the bound of 2 around it must be in force again, not the
    // full number of cores.
    EXPECT_EQ(Threads_Available(), std::min(Cores, 2u));
    // Each thread that fits a group keeps to the bound of the call.
    std::mutex Lock;
    std::vector<unsigned> Seen;
    // Eight pieces of work on two threads each note the bound they see. The lock is needed because
    // both threads append to the same vector; the order of the entries does not matter, as all
    // eight must be equal.
    Group_Each(8, 2, [&](std::size_t, std::size_t) {
      const std::lock_guard<std::mutex> Hold(Lock);
      Seen.push_back(Threads_Available());
    });
    EXPECT_EQ(Seen, std::vector<unsigned>(8, std::min(Cores, 2u)));
    // A bound above the cores is the cores.
    const Threads_Scope Many(100000);
    // The scope of 2 is still open here, yet the answer is all the cores: an inner scope replaces
    // the bound around it, even with a larger one, and does not merely tighten it.
    EXPECT_EQ(Threads_Available(), Cores);
  }
  EXPECT_EQ(Threads_Available(), Cores);
  // 0 stands for no bound, which is the state to return to once the outermost scope has closed.
  EXPECT_EQ(Threads_Most(), 0u);
}

// The API's threads bound the call, as its cancel hook, which runs on the
// calling thread, sees: each entry opens the bound and closes it.
TEST(GroupRun, TheOptionsThreadsBoundTheCall) {
  // The API takes x and y alternately in one array, so the number of points is half its size.
  std::vector<double> Xy;
  for (T_Point P : Arc({3, -4}, 25, 0, 360, std::size_t{1} << 16, 0.01, 2)) {
    Xy.push_back(P.X);
    Xy.push_back(P.Y);
  }
  // All points are in group 0, so that the groups' entry below fits the same points as the plain
  // one, as a single group.
  const std::vector<uint32_t> Group_Of(Xy.size() / 2, 0);
  const unsigned Cores = Threads_Available();
  for (uint32_t Threads : {1u, 2u, 0u}) {
    SCOPED_TRACE(Threads);
    // 0 in the options sets no limit, so the hook should see all the cores.
    const unsigned Expected = Threads == 0 ? Cores : std::min(Cores, Threads);
    arcfit_fit_options O;
    arcfit_fit_options_init(&O);
    O.radius = 25;
    O.threads = Threads;
    std::atomic<unsigned> Seen{0};
    // The hook is a plain function pointer, so the lambda can capture nothing and reaches Seen
    // through the context. Returning 0 lets the fit go on, as the status expected below confirms.
    O.cancel = [](void *Context) {
      static_cast<std::atomic<unsigned> *>(Context)->store(Threads_Available());
      return 0;
    };
    O.cancel_context = &Seen;
    arcfit_fit_result R;
    ASSERT_EQ(arcfit_fit_circle(Xy.data(), Xy.size() / 2, &O, &R),
              ARCFIT_STATUS_FITTED);
    // Freed here because the same R is filled again by the second call.
    arcfit_fit_result_free(&R);
    EXPECT_EQ(Seen.load(), Expected);
    // Cleared so that the value from the first call cannot pass for one seen by the second, should
    // its hook never run.
    Seen = 0;
    ASSERT_EQ(arcfit_fit_groups(Xy.data(), Xy.size() / 2, Group_Of.data(), 1,
                                &O, &R),
              ARCFIT_STATUS_FITTED);
    arcfit_fit_result_free(&R);
    EXPECT_EQ(Seen.load(), Expected);
    EXPECT_EQ(Threads_Most(), 0u);
  }
}

TEST(GroupRun, ThreadsAreNoMoreThanTheGroups) {
  EXPECT_EQ(Group_Threads(8, 3), 3u);
  // With no groups the answer is still one thread, not zero.
  EXPECT_EQ(Group_Threads(8, 0), 1u);
  EXPECT_EQ(Group_Threads(1, 100), 1u);
  EXPECT_GE(Group_Threads(0, 100000), 1u);
}

/* fitting */

// Circles about different centres, interleaved point by point, with a group
// of one point and a group of one point measured twice among them.
struct T_Features {
  T_Sample Sample;
  std::vector<std::vector<T_Point>> Points;  // by group
};

// Groups 3 and 5 are the two that cannot be fitted, so a caller that wants both needs at least six
// groups. Points keeps each group apart as the reference, while Sample holds the same points
// mixed.
T_Features Features(int Groups) {
  T_Features F;
  F.Points.resize(static_cast<std::size_t>(Groups));
  for (int g = 0; g < Groups; g++) {
    const T_Point Centre{10.0 * g - 3.25, 0.5 * g * g};
    F.Sample.Group_Names.push_back("f" + std::to_string(g));
    if (g == 3) {
      F.Points[3] = {{1, 2}};
    } else if (g == 5) {
      F.Points[5] = {{4, 4}, {4, 4}};
    } else {
      F.Points[g] = Arc(Centre, 12.5, 17.0 * g, 40.0 + 3.0 * g, 5 + g % 13,
                        0.003, static_cast<uint32_t>(g + 1));
    }
  }
  // Round k takes the k-th point of each group that still has one, and the first round that adds
  // nothing ends the loop. No group is empty, so round 0 brings the groups in the order of their
  // numbers.
  for (std::size_t k = 0;; k++) {
    bool Any = false;
    for (std::size_t g = 0; g < F.Points.size(); g++) {
      if (k >= F.Points[g].size()) continue;
      Any = true;
      F.Sample.Points.push_back(F.Points[g][k]);
      F.Sample.Lines.push_back(
          static_cast<uint32_t>(F.Sample.Lines.size() + 2));
      F.Sample.Group_Of.push_back(static_cast<uint32_t>(g));
    }
    if (!Any) break;
  }
  return F;
}

// Comparing the bits tells -0 from +0 and any last-place difference, which == or a tolerance would
// let pass.
uint64_t Bits(double Value) {
  uint64_t Word;
  std::memcpy(&Word, &Value, sizeof Word);
  return Word;
}

TEST(GroupFit, EachGroupAsItsOwnFitAndTheBadOnesAlone) {
  const T_Features F = Features(40);
  const T_Group_Index I = Group_Index(F.Sample);
  T_Fit_Options Options;
  Options.Radius = 12.5;
  const std::vector<T_Group_Fit> Fits =
      Group_Fit_All(F.Sample, I, Options, 0, Group_Fit_Circle);
  ASSERT_EQ(Fits.size(), 40u);
  EXPECT_EQ(Fits[3].Status, Fit_Status::Too_Few);
  EXPECT_EQ(Fits[5].Status, Fit_Status::Coincident);
  EXPECT_EQ(Fits[5].Fit.Error,
            "all 2 points coincide; they cannot determine a centre");
  for (std::size_t g = 0; g < Fits.size(); g++) {
    if (g == 3 || g == 5) continue;
    SCOPED_TRACE(g);
    ASSERT_EQ(Fits[g].Status, Fit_Status::Fitted) << Fits[g].Fit.Error;
    // The very fit of the group's points alone, bit for bit...
    T_Fit Alone;
    // This fit takes the points from Features directly and not through the index, so a point put
    // in the wrong group would show as a difference.
    ASSERT_EQ(Fit_Circle(F.Points[g], Options, &Alone), Fit_Status::Fitted);
    std::vector<uint32_t> Lines;
    for (std::size_t i = 0; i < F.Sample.Group_Of.size(); i++)
      if (F.Sample.Group_Of[i] == g) Lines.push_back(F.Sample.Lines[i]);
    // The check gets the address of Alone and comes before the comparisons, so that whatever it
    // adds to the fit is in place when the warnings are compared.
    const T_Suspects Suspects =
        Outlying_Check(F.Points[g], Lines, Options.Radius, &Alone);
    EXPECT_EQ(Fits[g].Suspect_Lines, Outlying_Lines(Suspects, Lines));
    EXPECT_EQ(Bits(Fits[g].Fit.Best.Centre.X), Bits(Alone.Best.Centre.X));
    EXPECT_EQ(Bits(Fits[g].Fit.Best.Centre.Y), Bits(Alone.Best.Centre.Y));
    EXPECT_EQ(Bits(Fits[g].Fit.Statistics.Rms), Bits(Alone.Statistics.Rms));
    EXPECT_EQ(Fits[g].Fit.Warnings, Alone.Warnings);
    EXPECT_TRUE(Fits[g].Fit.Best.Path.empty());
    // ...and where an independent fit puts the centre.
    const reference::Circle R = Reference_Fixed(F.Points[g], 12.5);
    // The margin is 2e-5 of the radius, here 0.00025: the reference is computed in another way, so
    // equal bits cannot be asked of it.
    EXPECT_NEAR(Fits[g].Fit.Best.Centre.X, R.X, 2e-5 * 12.5);
    EXPECT_NEAR(Fits[g].Fit.Best.Centre.Y, R.Y, 2e-5 * 12.5);
  }
}

TEST(GroupFit, TheSameResultsOnOneThreadAndOnMany) {
  const T_Features F = Features(300);
  const T_Group_Index I = Group_Index(F.Sample);
  T_Fit_Options Options;
  Options.Radius = 12.5;
  const std::vector<T_Group_Fit> One =
      Group_Fit_All(F.Sample, I, Options, 1, Group_Fit_Circle);
  const std::vector<T_Group_Fit> Many =
      Group_Fit_All(F.Sample, I, Options, 16, Group_Fit_Circle);
  ASSERT_EQ(One.size(), Many.size());
  // Groups 3 and 5 are compared as well, so a failed fit must also give the same status and
  // message on any number of threads.
  for (std::size_t g = 0; g < One.size(); g++) {
    EXPECT_EQ(One[g].Status, Many[g].Status);
    EXPECT_EQ(Bits(One[g].Fit.Best.Centre.X), Bits(Many[g].Fit.Best.Centre.X));
    EXPECT_EQ(Bits(One[g].Fit.Best.Centre.Y), Bits(Many[g].Fit.Best.Centre.Y));
    EXPECT_EQ(One[g].Fit.Warnings, Many[g].Fit.Warnings);
    EXPECT_EQ(One[g].Fit.Error, Many[g].Fit.Error);
  }
}

TEST(GroupFit, TheFitterIsTheCallers) {
  const T_Features F = Features(20);
  const T_Group_Index I = Group_Index(F.Sample);
  T_Fit_Options Options;
  Options.Radius = 3.0;
  const std::vector<T_Group_Fit> Fits = Group_Fit_All(
      F.Sample, I, Options, 3,
      [](const T_Group_Points &P, const T_Fit_Options &O) {
        T_Group_Fit Result;
        Result.Status = Fit_Status::Undetermined;
        Result.Fit.Error = std::to_string(P.Points.size()) + " at " +
                           std::to_string(P.Lines.front()) + ", radius " +
                           std::to_string(static_cast<int>(O.Radius));
        return Result;
      });
  for (std::size_t g = 0; g < Fits.size(); g++)
    EXPECT_EQ(Fits[g].Fit.Error, std::to_string(F.Points[g].size()) + " at " +
                                     std::to_string(g + 2) + ", radius 3");
}

}  // namespace
