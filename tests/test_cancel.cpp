// A fit the caller asks to stop (options->cancel, arcfit_cancel): every
// entry point that fits returns ARCFIT_STATUS_CANCELLED at whichever poll
// the hook first says stop, with nothing of the fit held or leaked, and a
// hook that never says stop changes no digit of any result.
//
// This program replaces the global operator new and delete to count the
// blocks alive: the fitting layer's storage is all C++'s, so a cancelled
// call that leaves a block behind shows here.
#include <arcfit/fit.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "calls.h"
#include "circles.h"
#include "planted.h"

namespace {
std::atomic<long> Live{0};  // blocks of operator new not yet deleted
}  // namespace

// Never inlined nor cloned: a run under valgrind, which puts its own pair
// in place of these, must not meet one half of them in another's place.
#if defined(__clang__)
#define NOT_INLINED __attribute__((noinline))
#else
#define NOT_INLINED __attribute__((noinline, noclone))
#endif
NOT_INLINED void *operator new(std::size_t Size) {
  void *Block = std::malloc(Size == 0 ? 1 : Size);
  if (Block == nullptr) throw std::bad_alloc();
  Live++;
  return Block;
}
// (g++ takes the free of a block of operator new for a mismatch: here it
// is the pair's own.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
NOT_INLINED void operator delete(void *Block) noexcept {
  if (Block == nullptr) return;
  Live--;
  std::free(Block);
}
#pragma GCC diagnostic pop
NOT_INLINED void operator delete(void *Block, std::size_t /*Size*/) noexcept {
  ::operator delete(Block);
}
// The requests that can do without (std::stable_sort's buffer) too: else
// the C++ runtime's own would make them, past the count.
NOT_INLINED void *operator new(std::size_t Size,
                               const std::nothrow_t & /*Tag*/) noexcept {
  void *Block = std::malloc(Size == 0 ? 1 : Size);
  if (Block != nullptr) Live++;
  return Block;
}
void *operator new[](std::size_t Size, const std::nothrow_t &Tag) noexcept {
  return operator new(Size, Tag);
}
void *operator new[](std::size_t Size) { return operator new(Size); }
void operator delete[](void *Block) noexcept { operator delete(Block); }
void operator delete[](void *Block, std::size_t /*Size*/) noexcept {
  operator delete(Block);
}

namespace {

/* hooks */

// Says stop at its poll After + 1 (never with LONG_MAX), counting them.
struct T_Countdown {
  std::atomic<long> Polls{0};
  long After = LONG_MAX;
};

int Count_Down(void *Context) {
  auto *C = static_cast<T_Countdown *>(Context);
  return C->Polls.fetch_add(1) >= C->After ? 1 : 0;
}

/* the bits of results */

// What a result holds, as text that shows every bit of every number, so
// that two results compare whole and a difference shows where it is.
std::string Bits_Of(double V) {
  char Text[32];
  (void)std::snprintf(Text, sizeof Text, "%a ", V);
  return Text;
}

std::string Bits_Of(const arcfit_candidate &K) {
  return Bits_Of(K.seed.x) + Bits_Of(K.seed.y) + Bits_Of(K.centre.x) +
         Bits_Of(K.centre.y) + Bits_Of(K.last_step) + Bits_Of(K.rms) +
         std::to_string(K.algebraic_steps) + " " +
         std::to_string(K.orthogonal_steps) + " " +
         std::to_string(K.double_steps) + " " + std::to_string(K.converged);
}

std::string Bits_Of(const arcfit_fit_result &R) {
  std::string S = std::to_string(R.status) + " " + R.error + "\n" +
                  std::to_string(R.points) + " " + Bits_Of(R.best) + "\n" +
                  std::to_string(R.has_other) + " " + Bits_Of(R.other) + "\n";
  for (double V : {R.rms, R.min, R.max, R.peak_to_valley, R.coverage_degrees,
                   R.uncertainty.x, R.uncertainty.y, R.covariance[0][0],
                   R.covariance[0][1], R.covariance[1][1], R.free_fit.radius,
                   R.free_fit.centre.x, R.free_fit.centre.y, R.free_fit.rms,
                   R.free_fit.u_radius, R.band, R.scale})
    S += Bits_Of(V);
  S += "\n" + std::to_string(R.samples) + " " + std::to_string(R.rounds) +
       " " + std::to_string(R.settled) + "\n";
  for (std::size_t k = 0; k < R.warning_count; k++)
    S += std::string(R.warnings[k].text) + "\n";
  for (std::size_t k = 0; k < R.inlier_count; k++)
    S += std::to_string(R.inliers[k]) + " ";
  S += "\n";
  for (std::size_t k = 0; k < R.suspect_count; k++)
    S += std::to_string(R.suspects[k]) + " ";
  for (std::size_t k = 0; k < R.rejected_count; k++)
    S += std::string("\n") + R.rejected[k].text;
  return S;
}

std::string Bits_Of(const arcfit_space_result &R) {
  std::string S = std::to_string(R.status) + " " + R.error + "\n" +
                  std::to_string(R.points) + " ";
  for (double V :
       {R.best.centre.x, R.best.centre.y, R.best.centre.z, R.best.direction.x,
        R.best.direction.y, R.best.direction.z, R.best.rms, R.rms, R.min,
        R.max, R.covariance[0][0], R.covariance[1][1], R.covariance[2][2],
        R.free_fit.radius, R.band, R.scale})
    S += Bits_Of(V);
  for (std::size_t k = 0; k < R.inlier_count; k++)
    S += std::to_string(R.inliers[k]) + " ";
  return S;
}

/* the fixtures */

// Two circles of radius 1 among clutter: a consensus fit of a few hundred
// candidates.
std::vector<double> Two_Circles_In_Clutter() {
  T_Planted Set;
  std::mt19937 Random(7);
  Plant_Circle(&Set, {3.0, 4.0}, 1.0, 40, 0.001, &Random, 0);
  Plant_Circle(&Set, {-5.0, 1.5}, 1.0, 30, 0.001, &Random, 1);
  Plant_Uniform(&Set, {0.0, 0.0}, 24.0, 150, &Random);
  return Interleaved(Set.Points);
}

// More points than a chunk of the passes, on a noisy arc: the passes over
// them poll.
std::vector<double> Many_On_An_Arc() {
  return Interleaved(Arc({10.0, -20.0}, 5.0, 10.0, 230.0, 20000, 0.01));
}

// Groups of 12 points on arcs of radius 2, a point off each.
struct T_Groups {
  std::vector<double> Xy;
  std::vector<uint32_t> Of;
  std::size_t Count = 0;
};

T_Groups Small_Groups(std::size_t Count) {
  T_Groups G;
  G.Count = Count;
  for (std::size_t g = 0; g < Count; g++) {
    std::vector<T_Point> P = Arc({3.0 * g, 1.0 * g}, 2.0, 15.0 * g, 250.0, 12,
                                 0.001, static_cast<uint32_t>(g + 1));
    P[5].X += 0.3;
    for (T_Point Q : P) {
      G.Xy.push_back(Q.X);
      G.Xy.push_back(Q.Y);
      G.Of.push_back(static_cast<uint32_t>(g));
    }
  }
  return G;
}

// Points on a sphere of radius 3 about (1, 2, 3), and scattered ones.
std::vector<double> Sphere_In_Clutter() {
  std::mt19937 Random(11);
  std::vector<double> Xyz;
  for (int i = 0; i < 120; i++) {
    const double z = 2 * Unit(&Random) - 1;
    const double a = 6.283185307179586 * Unit(&Random);
    const double s = std::sqrt(1 - z * z);
    const double r = 3.0 + 0.001 * (Unit(&Random) - 0.5);
    for (double V : {1 + r * s * std::cos(a), 2 + r * s * std::sin(a), 3 + r * z})
      Xyz.push_back(V);
  }
  for (int i = 0; i < 60; i++)
    for (int k = 0; k < 3; k++) Xyz.push_back(12 * Unit(&Random) - 4);
  return Xyz;
}

/* each entry point, as one call that a test can repeat */

// What one call gave: its status, its message (or each result's error),
// and everything it holds, or "" for a call that holds nothing.
struct T_Outcome {
  int Status = -1;
  std::string Message;
  std::string Held;
};

// A call given the options with its entry's setting made.
using Entry = T_Outcome (*)(const arcfit_fit_options &O);

// What a call that fills one result R gave, R freed by Free.
template <class Result>
T_Outcome One_Result(int Status, Result *R, void (*Free)(Result *)) {
  T_Outcome Out;
  Out.Status = Status;
  Out.Message = R->error;
  if (R->storage_ != nullptr) Out.Held = Bits_Of(*R);
  Free(R);
  return Out;
}

// What a call that made Count results gave, the results freed.
T_Outcome Results_Of(int Status, const char *Message,
                     arcfit_fit_result *Results, std::size_t Count) {
  T_Outcome Out;
  Out.Status = Status;
  Out.Message = Message;
  for (std::size_t k = 0; k < Count; k++) Out.Held += Bits_Of(Results[k]);
  if (Results == nullptr && Count != 0) Out.Held = "a count without results";
  arcfit_fit_results_free(Results, Count);
  return Out;
}

// What the groups' calls gave, each group's result freed; a cancelled
// call's results are all cancelled.
template <class Result>
T_Outcome Groups_Of(int Status, std::vector<Result> *R,
                    void (*Free)(Result *)) {
  T_Outcome Out;
  Out.Status = Status;
  Out.Message = R->front().error;
  for (Result &One : *R) {
    if (One.storage_ != nullptr) Out.Held += Bits_Of(One);
    if (One.status != Out.Status && Out.Status == ARCFIT_STATUS_CANCELLED)
      Out.Held += "a result of another status";
    Free(&One);
  }
  return Out;
}

T_Outcome Circle_On_An_Arc(const arcfit_fit_options &O) {
  static const std::vector<double> Xy = Many_On_An_Arc();
  arcfit_fit_result R;
  return One_Result(arcfit_fit_circle(Xy.data(), Xy.size() / 2, &O, &R), &R,
                    arcfit_fit_result_free);
}

T_Outcome Circle_In_Clutter(const arcfit_fit_options &O) {
  static const std::vector<double> Xy = Two_Circles_In_Clutter();
  arcfit_fit_result R;
  return One_Result(arcfit_fit_circle(Xy.data(), Xy.size() / 2, &O, &R), &R,
                    arcfit_fit_result_free);
}

T_Outcome Circles_In_Clutter(const arcfit_fit_options &O) {
  static const std::vector<double> Xy = Two_Circles_In_Clutter();
  arcfit_fit_result *Results = nullptr;
  std::size_t Count = 99;
  char Message[512];
  const int Status = arcfit_fit_circles(Xy.data(), Xy.size() / 2, &O,
                                        &Results, &Count, Message,
                                        sizeof Message);
  return Results_Of(Status, Message, Results, Count);
}

// A sample fitted as the tool fits it: its circles, each warning told.
T_Outcome Sample_In_Clutter(const arcfit_fit_options &O) {
  static const std::vector<double> Xy = Two_Circles_In_Clutter();
  arcfit_sample Sample{};
  Sample.xy = Xy.data();
  Sample.n = Xy.size() / 2;
  Sample.dimensions = 2;
  arcfit_fit_result *Results = nullptr;
  std::size_t Count = 99;
  char Message[512];
  const int Status = arcfit_fit_sample(&Sample, &O, &Results, &Count, nullptr,
                                       nullptr, Message, sizeof Message);
  return Results_Of(Status, Message, Results, Count);
}

// The groups' fits, each group's consensus too when the options ask.
T_Outcome Small_Groups_Fitted(const arcfit_fit_options &O) {
  static const T_Groups G = Small_Groups(60);
  std::vector<arcfit_fit_result> R(G.Count);
  const int Status = arcfit_fit_groups(G.Xy.data(), G.Of.size(), G.Of.data(),
                                       G.Count, &O, R.data());
  return Groups_Of(Status, &R, arcfit_fit_result_free);
}

// A file of the groups as "name,x,y" lines, removed when done.
class T_Group_File {
 public:
  T_Group_File() {
    char Name[] = "/tmp/arcfit-cancel-XXXXXX";
    const int Fd = mkstemp(Name);
    EXPECT_GE(Fd, 0);
    Path_ = Name;
    const T_Groups G = Small_Groups(300);
    std::string Text = "group,x,y\n";
    char Line[96];
    for (std::size_t i = 0; i < G.Of.size(); i++) {
      (void)std::snprintf(Line, sizeof Line, "g%u,%.17g,%.17g\n", G.Of[i],
                          G.Xy[2 * i], G.Xy[2 * i + 1]);
      Text += Line;
    }
    EXPECT_EQ(write(Fd, Text.data(), Text.size()),
              static_cast<ssize_t>(Text.size()));
    close(Fd);
  }
  ~T_Group_File() { (void)std::remove(Path_.c_str()); }
  T_Group_File(const T_Group_File &) = delete;
  T_Group_File &operator=(const T_Group_File &) = delete;
  const std::string &Path() const { return Path_; }

 private:
  std::string Path_;
};

T_Outcome Streamed_Groups(const arcfit_fit_options &O) {
  static const T_Group_File File;
  arcfit_read_options Read;
  arcfit_read_options_init(&Read);
  Read.group = "group";
  Read.columns = "x,y";
  Read.threads = 1;
  arcfit_report_options Report;
  arcfit_report_options_init(&Report);
  Report.format = ARCFIT_FORMAT_JSON;
  std::string Written;
  char Message[512];
  T_Outcome Out;
  Out.Status = arcfit_fit_groups_stream(File.Path().c_str(), "in", &Read, &O,
                                        &Report, Append, &Written, nullptr,
                                        nullptr, nullptr, Message,
                                        sizeof Message);
  Out.Message = Message;
  Out.Held = Written;
  return Out;
}

T_Outcome Sphere_In_Clutter_Fitted(const arcfit_fit_options &O) {
  static const std::vector<double> Xyz = Sphere_In_Clutter();
  arcfit_space_result R;
  return One_Result(arcfit_fit_sphere(Xyz.data(), Xyz.size() / 3, &O, &R), &R,
                    arcfit_space_result_free);
}

T_Outcome Sphere_Groups(const arcfit_fit_options &O) {
  static const std::vector<double> Xyz = Sphere_In_Clutter();
  const std::size_t N = Xyz.size() / 3;
  std::vector<uint32_t> Of(N);
  for (std::size_t i = 0; i < N; i++) Of[i] = i < 120 ? i % 4 : 4;
  std::vector<arcfit_space_result> R(5);
  const int Status = arcfit_fit_space_groups(
      ARCFIT_SHAPE_SPHERE, Xyz.data(), N, Of.data(), R.size(), &O, R.data());
  return Groups_Of(Status, &R, arcfit_space_result_free);
}

// A call and its setting of the options, made over those the test gives.
struct T_Entry {
  const char *Name;
  Entry Call;
  void (*Set)(arcfit_fit_options *O);
  bool Fits;  // the unhooked call fits (else: a status of its own)
};

const T_Entry Entries[] = {
    {"arcfit_fit_circle of 20000 points", Circle_On_An_Arc,
     [](arcfit_fit_options *O) { O->radius = 5.0; }, true},
    {"arcfit_fit_circle with reject", Circle_In_Clutter,
     [](arcfit_fit_options *O) { O->reject = 1; }, true},
    {"arcfit_fit_circles, all", Circles_In_Clutter,
     [](arcfit_fit_options *O) { O->circles = ARCFIT_CIRCLES_ALL; }, true},
    {"arcfit_fit_sample, all its circles", Sample_In_Clutter,
     [](arcfit_fit_options *O) { O->circles = ARCFIT_CIRCLES_ALL; }, true},
    {"arcfit_fit_groups", Small_Groups_Fitted,
     [](arcfit_fit_options *O) {
       O->radius = 2.0;
       O->threads = 1;
     },
     false},
    {"arcfit_fit_groups with reject", Small_Groups_Fitted,
     [](arcfit_fit_options *O) {
       O->radius = 2.0;
       O->reject = 1;
       O->threads = 1;
     },
     false},
    {"arcfit_fit_groups with reject on 3 threads", Small_Groups_Fitted,
     [](arcfit_fit_options *O) {
       O->radius = 2.0;
       O->reject = 1;
       O->threads = 3;
     },
     false},
    {"arcfit_fit_groups_stream", Streamed_Groups,
     [](arcfit_fit_options *O) {
       O->radius = 2.0;
       O->reject = 1;
       O->threads = 2;
     },
     false},
    {"arcfit_fit_sphere with reject", Sphere_In_Clutter_Fitted,
     [](arcfit_fit_options *O) {
       O->radius = 3.0;
       O->reject = 1;
     },
     true},
    {"arcfit_fit_space_groups", Sphere_Groups,
     [](arcfit_fit_options *O) {
       O->radius = 3.0;
       O->threads = 1;
     },
     false},
};

// The entry's call over O with its setting made.
T_Outcome Call_Entry(const T_Entry &E, arcfit_fit_options O) {
  E.Set(&O);
  return E.Call(O);
}

const std::string Cancelled = "cancelled: the caller asked the fit to stop";

TEST(Cancel, AHookThatNeverSaysStopChangesNoDigit) {
  for (const T_Entry &E : Entries) {
    SCOPED_TRACE(E.Name);
    const T_Outcome Alone = Call_Entry(E, Defaults(1.0));
    if (E.Fits) {
      EXPECT_EQ(Alone.Status, ARCFIT_STATUS_FITTED) << Alone.Message;
    }
    EXPECT_NE(Alone.Held, "");
    T_Countdown Never;
    arcfit_fit_options O = Defaults(1.0);
    O.cancel = Count_Down;
    O.cancel_context = &Never;
    const T_Outcome Hooked = Call_Entry(E, O);
    // Else this would compare two unpolled fits.
    EXPECT_GT(Never.Polls.load(), 0);
    EXPECT_EQ(Hooked.Status, Alone.Status);
    EXPECT_EQ(Hooked.Message, Alone.Message);
    EXPECT_EQ(Hooked.Held, Alone.Held);
  }
}

// Stopped at its first poll, at its last, and at polls between: the
// cancelled status and its message, nothing held, no block left alive;
// a countdown that outlasts the polls lets the fit end as unhooked.
TEST(Cancel, EveryEntryStopsCleanlyAtAnyPoll) {
  for (const T_Entry &E : Entries) {
    SCOPED_TRACE(E.Name);
    const T_Outcome Alone = Call_Entry(E, Defaults(1.0));  // and the pool started
    T_Countdown Counted;
    arcfit_fit_options O = Defaults(1.0);
    O.cancel = Count_Down;
    O.cancel_context = &Counted;
    (void)Call_Entry(E, O);
    const long Polls = Counted.Polls.load();
    ASSERT_GT(Polls, 0);
    for (long After : {0L, Polls / 3, 2 * Polls / 3, Polls - 1}) {
      SCOPED_TRACE("stopped after poll " + std::to_string(After) + " of " +
                   std::to_string(Polls));
      T_Countdown Stop;
      Stop.After = After;
      O.cancel_context = &Stop;
      const long Before = Live.load();
      {
        const T_Outcome Out = Call_Entry(E, O);
        EXPECT_EQ(Out.Status, ARCFIT_STATUS_CANCELLED);
        EXPECT_EQ(Out.Message, Cancelled);
        EXPECT_EQ(Out.Held, "");
      }
      EXPECT_EQ(Live.load(), Before) << "blocks left alive";
      // Threads of groups may each be asked once more before they stop.
      EXPECT_LE(Stop.Polls.load(), After + 4);
    }
    T_Countdown Late;
    Late.After = Polls;
    O.cancel_context = &Late;
    const T_Outcome Out = Call_Entry(E, O);
    EXPECT_EQ(Out.Status, Alone.Status);
    EXPECT_EQ(Out.Held, Alone.Held);
  }
}

/* the flag */

TEST(CancelFlag, SetBeforeAFitStopsItAndClearedLetsItRun) {
  arcfit_cancel Flag = {0};
  arcfit_fit_options O = Defaults(1.0);
  O.cancel = arcfit_cancel_asked;
  O.cancel_context = &Flag;
  EXPECT_EQ(arcfit_cancel_asked(&Flag), 0);
  arcfit_cancel_set(&Flag);
  EXPECT_NE(arcfit_cancel_asked(&Flag), 0);
  for (const T_Entry &E : Entries) {
    SCOPED_TRACE(E.Name);
    EXPECT_EQ(Call_Entry(E, O).Status, ARCFIT_STATUS_CANCELLED);
  }
  arcfit_cancel_clear(&Flag);
  arcfit_fit_options Rejecting = O;
  Rejecting.reject = 1;
  arcfit_fit_options Unhooked = Defaults(1.0);
  Unhooked.reject = 1;
  EXPECT_EQ(Circle_In_Clutter(Rejecting).Held,
            Circle_In_Clutter(Unhooked).Held);
  EXPECT_EQ(arcfit_cancel_asked(nullptr), 0);
  EXPECT_STREQ(arcfit_fit_status_text(ARCFIT_STATUS_CANCELLED), "cancelled");
}

arcfit_cancel Alarmed = {0};

void On_Alarm(int) { arcfit_cancel_set(&Alarmed); }

std::atomic<bool> Searching{false};
std::atomic<long> Polls_Seen{0};

// Alarmed's hook, which at its tenth poll tells the other thread and waits
// for it to set the flag.
int Asked_Once_Set(void *Flag) {
  if (++Polls_Seen == 10) {
    Searching = true;
    while (arcfit_cancel_asked(Flag) == 0) std::this_thread::yield();
  }
  return arcfit_cancel_asked(Flag);
}

// Scattered points with no circle among them, each a candidate: some
// seconds of search uncancelled, of which the test waits a few
// milliseconds.
std::vector<double> Scattered() {
  T_Planted Set;
  std::mt19937 Random(5);
  Plant_Uniform(&Set, {0.0, 0.0}, 140.0, 20000, &Random);
  return Interleaved(Set.Points);
}

TEST(CancelFlag, SetDuringALongSearchStopsIt) {
  const std::vector<double> Xy = Scattered();
  arcfit_fit_options O = Defaults(1.0);
  O.circles = ARCFIT_CIRCLES_ALL;
  O.band = 1.0;
  O.cancel = arcfit_cancel_asked;
  O.cancel_context = &Alarmed;
  const auto Search = [&] {
    arcfit_fit_result *Results = nullptr;
    std::size_t Count = 0;
    char Message[512];
    EXPECT_EQ(arcfit_fit_circles(Xy.data(), Xy.size() / 2, &O, &Results,
                                 &Count, Message, sizeof Message),
              ARCFIT_STATUS_CANCELLED);
    EXPECT_EQ(Results, nullptr);
    EXPECT_EQ(Count, 0u);
    EXPECT_EQ(Message, Cancelled);
  };
  // The passes' pool keeps the threads that the first search starts.
  T_Countdown Warm;
  Warm.After = 50;
  O.cancel = Count_Down;
  O.cancel_context = &Warm;
  Search();
  O.cancel = arcfit_cancel_asked;
  O.cancel_context = &Alarmed;
  {
    SCOPED_TRACE("from a signal handler");
    struct sigaction Action {};
    Action.sa_handler = On_Alarm;
    Action.sa_flags = SA_RESTART;
    sigemptyset(&Action.sa_mask);
    struct sigaction Was {};
    ASSERT_EQ(sigaction(SIGALRM, &Action, &Was), 0);
    itimerval In{};
    In.it_value.tv_usec = 20000;
    const long Before = Live.load();
    ASSERT_EQ(setitimer(ITIMER_REAL, &In, nullptr), 0);
    Search();
    EXPECT_EQ(Live.load(), Before) << "blocks left alive";
    (void)sigaction(SIGALRM, &Was, nullptr);
  }
  arcfit_cancel_clear(&Alarmed);
  {
    // The search waits at its tenth poll until the other thread has set
    // the flag: set during the search, whatever the threads' scheduling
    // (valgrind runs one at a time).
    SCOPED_TRACE("from another thread");
    O.cancel = Asked_Once_Set;
    const long Before = Live.load();
    std::thread Setter([] {
      while (!Searching.load()) std::this_thread::yield();
      arcfit_cancel_set(&Alarmed);
    });
    Search();
    Setter.join();
    EXPECT_EQ(Live.load(), Before) << "blocks left alive";
    EXPECT_GE(Polls_Seen.load(), 10);
  }
  arcfit_cancel_clear(&Alarmed);
}

}  // namespace
