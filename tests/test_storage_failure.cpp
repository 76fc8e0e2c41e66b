// Storage that cannot be obtained, at every request an operation makes.
//
// This program is linked with --wrap for malloc, calloc, realloc and free:
// every request the library makes passes through the counters below, and
// the k-th request of an operation can be made to fail. The library itself
// is the very build that the other tests and the programs use.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <arcfit/Arcfit.h>
#include <arcfit/Matrix.h>
#ifdef ARCFIT_TEST_FIT
#include <arcfit/fit.h>
#endif
#include <cstring>
#include <new>
#include "support.h"

extern "C" {
void *__real_malloc(std::size_t Size);
void *__real_calloc(std::size_t Count, std::size_t Size);
void *__real_realloc(void *Block, std::size_t Size);
void __real_free(void *Block);
}

namespace {

// Heap traffic of the whole program. Only the library runs while a window
// is open, so what a window counts is the library's.
struct Heap {
  long Live = 0;         // blocks obtained and not yet released
  long Requests = 0;     // requests since the window opened
  long FailAt = 0;       // the request that fails; 0 for none
  long Injected = 0;     // failures given since the window opened
  long ZeroResizes = 0;  // realloc(p, 0) ever seen
  bool Open = false;
};
Heap TheHeap;

// True when this request is the one to refuse.
bool Refuse() {
  if (!TheHeap.Open) return false;
  TheHeap.Requests++;
  if (TheHeap.Requests != TheHeap.FailAt) return false;
  TheHeap.Injected++;
  return true;
}

}  // namespace

extern "C" {

void *__wrap_malloc(std::size_t Size) {
  if (Refuse()) return nullptr;
  void *Block = __real_malloc(Size);
  if (Block != nullptr) TheHeap.Live++;
  return Block;
}

void *__wrap_calloc(std::size_t Count, std::size_t Size) {
  if (Refuse()) return nullptr;
  void *Block = __real_calloc(Count, Size);
  if (Block != nullptr) TheHeap.Live++;
  return Block;
}

void *__wrap_realloc(void *Block, std::size_t Size) {
  if (Size == 0) TheHeap.ZeroResizes++;
  if (Refuse()) return nullptr;
  void *Moved = __real_realloc(Block, Size);
  if (Block == nullptr && Moved != nullptr) TheHeap.Live++;
  if (Block != nullptr && Size == 0) TheHeap.Live--;
  return Moved;
}

void __wrap_free(void *Block) {
  if (Block != nullptr) TheHeap.Live--;
  __real_free(Block);
}

}  // extern "C"

// The fitting layer's C++ storage comes through operator new, which the C++
// runtime's own copy would take from its malloc, past the wrapping: these
// replace it, so that inside a window its requests are counted and refused
// as the C ones are (outside, the test's own are left uncounted).
void *operator new(std::size_t Size) {
  if (Size == 0) Size = 1;
  void *Block = TheHeap.Open ? __wrap_malloc(Size) : __real_malloc(Size);
  if (Block == nullptr) throw std::bad_alloc();
  return Block;
}
void *operator new[](std::size_t Size) { return operator new(Size); }
// A request that says it can do without (std::stable_sort's buffer, which
// falls back to merging in place) is granted, never refused: its refusal
// is no failure the library must report.
void *operator new(std::size_t Size, const std::nothrow_t & /*Tag*/) noexcept {
  if (Size == 0) Size = 1;
  void *Block = __real_malloc(Size);
  if (Block != nullptr && TheHeap.Open) TheHeap.Live++;
  return Block;
}
void *operator new[](std::size_t Size, const std::nothrow_t &Tag) noexcept {
  return operator new(Size, Tag);
}
void operator delete(void *Block) noexcept {
  if (TheHeap.Open)
    __wrap_free(Block);
  else
    __real_free(Block);
}
void operator delete[](void *Block) noexcept { operator delete(Block); }
void operator delete(void *Block, std::size_t /*Size*/) noexcept {
  operator delete(Block);
}
void operator delete[](void *Block, std::size_t /*Size*/) noexcept {
  operator delete(Block);
}

namespace {

// One call of the library with the failure plan of the current run.
class Window {
 public:
  explicit Window(long FailAt) : FailAt_(FailAt) {}

  template <typename Operation>
  auto Run(Operation Call) {
    TheHeap.Requests = 0;
    TheHeap.Injected = 0;
    TheHeap.FailAt = FailAt_;
    const long Before = TheHeap.Live;
    TheHeap.Open = true;
    auto Result = Call();
    TheHeap.Open = false;
    Requests_ += TheHeap.Requests;
    Injected_ += TheHeap.Injected;
    Delta_ += TheHeap.Live - Before;
    // Later windows of the same run count on from here.
    if (FailAt_ > 0)
      FailAt_ = FailAt_ > TheHeap.Requests ? FailAt_ - TheHeap.Requests : 0;
    return Result;
  }

  bool Injected() const { return Injected_ > 0; }
  long Requests() const { return Requests_; }
  long Delta() const { return Delta_; }

 private:
  long FailAt_;
  long Requests_ = 0;
  long Injected_ = 0;
  long Delta_ = 0;
};

// What a destination held before a call: it must still hold it after a
// failure, and still be safe to release.
struct Kept {
  int32_t nColumns, nRows;
  const float *pArray;
  std::vector<float> Elements;
  explicit Kept(const T_Matrix &M)
      : nColumns(M.nColumns),
        nRows(M.nRows),
        pArray(M.pArray),
        Elements(M.pArray,
                 M.pArray + static_cast<std::size_t>(M.nRows) *
                                static_cast<std::size_t>(M.nColumns)) {}
  ::testing::AssertionResult Same(const T_Matrix &M) const {
    if (M.nColumns != nColumns || M.nRows != nRows || M.pArray != pArray)
      return ::testing::AssertionFailure()
             << "record changed: " << M.nRows << "x" << M.nColumns;
    return Holds(M, nRows, nColumns, Elements);
  }
};

T_Matrix Made(int32_t nRow, int32_t nCol, const std::vector<float> &Data) {
  T_Matrix M;
  EXPECT_EQ(Matrix_Create(&M, nRow, nCol), 0);
  if (!Data.empty()) Matrix_Set_Array(&M, Data.data());
  return M;
}

// What a call that writes Dest must show: on the injected failure, the
// documented code and Dest as it was; otherwise 0 and the expected result.
void Expect_Outcome(const Window &W, int8_t Code, int8_t Failure,
                    const Kept &Before, const T_Matrix &Dest, int32_t nRow,
                    int32_t nCol, const std::vector<float> &Result) {
  if (W.Injected()) {
    EXPECT_EQ(Code, Failure);
    EXPECT_TRUE(Before.Same(Dest));
  } else {
    EXPECT_EQ(Code, MATRIX_OK);
    EXPECT_TRUE(Holds(Dest, nRow, nCol, Result));
  }
}

const std::vector<float> Tall = {-2, 0, 0, 2, 2, 0, 0, -2};  // 4x2
const T_Point2D Square[4] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
const T_Point2D Seed = {-0x1.800002p+1f, 5};

void Create(Window &W) {
  T_Matrix M;
  const int8_t Code = W.Run([&] { return Matrix_Create(&M, 3, 4); });
  EXPECT_EQ(M.nRows, 3);
  EXPECT_EQ(M.nColumns, 4);
  if (W.Injected()) {
    EXPECT_EQ(Code, MATRIX_MAKE_NO_STORAGE);
    EXPECT_EQ(M.pArray, nullptr);
  } else {
    EXPECT_EQ(Code, MATRIX_OK);
    EXPECT_NE(M.pArray, nullptr);
  }
  Matrix_Free(M);
}

// Copies into a created 1x1 destination, or into an empty one that holds
// no storage at all.
void Copy_Into(Window &W, int32_t nRow, int32_t nCol) {
  T_Matrix A = Made(4, 2, Tall);
  T_Matrix B = Made(nRow, nCol, std::vector<float>(nRow * nCol, 9.0f));
  const Kept Before(B);
  const int8_t Code = W.Run([&] { return Matrix_Copy(A, &B); });
  Expect_Outcome(W, Code, MATRIX_MAKE_NO_STORAGE, Before, B, 4, 2, Tall);
  Matrix_Free(A);
  Matrix_Free(B);
}

void Copy(Window &W) { Copy_Into(W, 1, 1); }
void Copy_Empty(Window &W) { Copy_Into(W, 0, 0); }

void Identity(Window &W) {
  T_Matrix M = Made(1, 1, {5});
  const Kept Before(M);
  const int8_t Code = W.Run([&] { return Matrix_Identity(&M, 3); });
  Expect_Outcome(W, Code, MATRIX_MAKE_NO_STORAGE, Before, M, 3, 3,
                 {1, 0, 0, 0, 1, 0, 0, 0, 1});
  Matrix_Free(M);
}

void Sum(Window &W, bool Add) {
  T_Matrix A = Made(2, 3, {1, 2, 3, 4, 5, 6});
  T_Matrix B = Made(2, 3, {6, 5, 4, 3, 2, 1});
  T_Matrix C = Made(1, 1, {5});
  const Kept Before(C);
  const int8_t Code = W.Run([&] {
    return Add ? Matrix_Addition(A, B, &C) : Matrix_Substraction(A, B, &C);
  });
  Expect_Outcome(W, Code, MATRIX_BINARY_NO_STORAGE, Before, C, 2, 3,
                 Add ? std::vector<float>{7, 7, 7, 7, 7, 7}
                     : std::vector<float>{-5, -3, -1, 1, 3, 5});
  Matrix_Free(A);
  Matrix_Free(B);
  Matrix_Free(C);
}

void Addition(Window &W) { Sum(W, true); }
void Substraction(Window &W) { Sum(W, false); }

void Product(Window &W) {
  T_Matrix A = Made(2, 3, {1, 2, 3, 4, 5, 6});
  T_Matrix B = Made(3, 1, {1, 0, -1});
  T_Matrix C = Made(1, 1, {5});
  const Kept Before(C);
  const int8_t Code = W.Run([&] { return Matrix_Product(A, B, &C); });
  Expect_Outcome(W, Code, MATRIX_BINARY_NO_STORAGE, Before, C, 2, 1, {-2, -2});
  Matrix_Free(A);
  Matrix_Free(B);
  Matrix_Free(C);
}

// The destination is an operand: the result is formed in scratch storage.
void Product_Into_Operand(Window &W) {
  T_Matrix A = Made(2, 3, {1, 2, 3, 4, 5, 6});
  T_Matrix B = Made(3, 1, {1, 0, -1});
  const Kept Before(B);
  const int8_t Code = W.Run([&] { return Matrix_Product(A, B, &B); });
  Expect_Outcome(W, Code, MATRIX_BINARY_NO_STORAGE, Before, B, 2, 1, {-2, -2});
  Matrix_Free(A);
  Matrix_Free(B);
}

// The source lies inside the destination's storage, from its second element.
void Copy_From_Inside(Window &W) {
  T_Matrix B = Made(1, 10, {9, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const T_Matrix A = {2, 4, B.pArray + 1};
  const Kept Before(B);
  const int8_t Code = W.Run([&] { return Matrix_Copy(A, &B); });
  Expect_Outcome(W, Code, MATRIX_MAKE_NO_STORAGE, Before, B, 4, 2,
                 {1, 2, 3, 4, 5, 6, 7, 8});
  Matrix_Free(B);
}

void Transpose(Window &W) {
  T_Matrix M = Made(4, 2, Tall);
  const Kept Before(M);
  W.Run([&] {
    Matrix_Transpose(&M);
    return 0;
  });
  if (W.Injected())
    EXPECT_TRUE(Before.Same(M));
  else
    EXPECT_TRUE(Holds(M, 2, 4, {-2, 0, 2, 0, 0, 2, 0, -2}));
  Matrix_Free(M);
}

void Inverse(Window &W) {
  T_Matrix M = Made(2, 2, {2, 0, 0, 4});
  const Kept Before(M);
  const int8_t Code = W.Run([&] { return Matrix_Inverse_Gauss(&M); });
  Expect_Outcome(W, Code, MATRIX_INVERSE_NO_STORAGE, Before, M, 2, 2,
                 {0.5f, 0, 0, 0.25f});
  Matrix_Free(M);
}

void PseudoInverse(Window &W) {
  T_Matrix J = Made(4, 2, Tall);
  T_Matrix Pseudo = Made(1, 1, {5});
  const Kept Before(Pseudo);
  const int8_t Code = W.Run([&] { return Matrix_PseudoInverse(J, &Pseudo); });
  Expect_Outcome(W, Code, MATRIX_INVERSE_NO_STORAGE, Before, Pseudo, 2, 4,
                 {-0.25f, 0, 0.25f, 0, 0, 0.25f, 0, -0.25f});
  Matrix_Free(J);
  Matrix_Free(Pseudo);
}

using Step_Function = float (*)(const T_Point2D *, int32_t, float, T_Point2D *);

void Any_Step(Window &W, Step_Function Refine_Once) {
  T_Point2D Pc = Seed;
  const float Length = W.Run([&] { return Refine_Once(Square, 4, 1, &Pc); });
  if (W.Injected()) {
    EXPECT_TRUE(QuietNaN(Length)) << Hex(Length);
    EXPECT_TRUE(SameFloat(Seed.X, Pc.X));
    EXPECT_TRUE(SameFloat(Seed.Y, Pc.Y));
  } else {
    EXPECT_TRUE(SameFloat(Distance_2_Points(Pc, Seed), Length));
    EXPECT_FALSE(SameFloat(Seed.X, Pc.X));
  }
}

void Step(Window &W) { Any_Step(W, Arcfit_N_Points); }
void Geometric_Step(Window &W) { Any_Step(W, Arcfit_N_Points_Geometric); }

// The demonstration's whole refinement: the seed, then steps until one is
// no longer than 1e-9 or is NaN. Each line holds the centre before a step
// and the step's length.
struct Line {
  T_Point2D Centre;
  float Length;
};

std::vector<Line> Refine(Window &W) {
  std::vector<Line> Log;
  Log.reserve(64);  // no allocation of ours inside a window
  T_Point2D C = {1, 1};
  T_Point2D C1;
  W.Run([&] { return Arcfit_2_Points(Square[0], Square[3], 5.0f, &C, &C1); });
  float Delta = 10.0f;
  while (static_cast<double>(Delta) > 1e-9 && Log.size() < 64) {
    const T_Point2D Before = C;
    Delta = W.Run([&] { return Arcfit_N_Points(Square, 4, 1.0f, &C); });
    Log.push_back({Before, Delta});
  }
  return Log;
}

void Refinement(Window &W) {
  Window Clean(0);
  const std::vector<Line> Expected = Refine(Clean);
  const std::vector<Line> Log = Refine(W);
  if (!W.Injected()) {
    ASSERT_EQ(Log.size(), 7u);
    EXPECT_TRUE(SameFloat(0.0f, Log.back().Length));
    return;
  }
  // The steps before the failure are those of the clean run; the failed one
  // keeps its centre, gives NaN, and ends the loop.
  ASSERT_FALSE(Log.empty());
  ASSERT_LE(Log.size(), Expected.size());
  for (std::size_t i = 0; i + 1 < Log.size(); i++)
    EXPECT_TRUE(SameFloat(Expected[i].Length, Log[i].Length)) << "step " << i;
  const std::size_t Last = Log.size() - 1;
  EXPECT_TRUE(QuietNaN(Log[Last].Length)) << Hex(Log[Last].Length);
  EXPECT_TRUE(SameFloat(Expected[Last].Centre.X, Log[Last].Centre.X));
  EXPECT_TRUE(SameFloat(Expected[Last].Centre.Y, Log[Last].Centre.Y));
}

#ifdef ARCFIT_TEST_FIT
// The fitting API, every request of it refusable: the options checked, a
// fit of the four points and one that leaves out a fifth, points read from
// text, and a report. A refused request is ARCFIT_STATUS_OUT_OF_MEMORY,
// never a crash, an exception or a leak; each result is freed whatever
// the status.
const double Five[10] = {0, 1, 1, 0, 2, 1, 1, 2, 1, 1.9};

int Api_Circle(int Reject) {
  arcfit_fit_options O;
  arcfit_fit_options_init(&O);
  O.radius = 1.0;
  O.reject = Reject;
  if (Reject != 0) O.min_points = 3;
  char Message[64];
  if (arcfit_fit_options_check(&O, Message, sizeof Message) != 0) return -1;
  arcfit_fit_result R;
  const int Status = arcfit_fit_circle(Five, Reject ? 5 : 4, &O, &R);
  arcfit_fit_result_free(&R);
  return Status;
}

int Ignore_Bytes(void * /*Context*/, const char * /*Bytes*/,
                 std::size_t /*Size*/) {
  return 0;
}

int Api_Read_And_Report() {
  const char Text[] = "x,y\n0,1\n1,0\n2,1\n1,2\n";
  arcfit_sample Sample;
  char Message[128];
  int Status = arcfit_read_text(Text, std::strlen(Text), "in", nullptr, &Sample,
                                Message, sizeof Message);
  if (Status != ARCFIT_STATUS_FITTED) {
    arcfit_sample_free(&Sample);
    return Status;
  }
  arcfit_fit_options O;
  arcfit_fit_options_init(&O);
  O.radius = 1.0;
  arcfit_fit_result R;
  Status = arcfit_fit_circle(Sample.xy, Sample.n, &O, &R);
  if (Status == ARCFIT_STATUS_FITTED) {
    arcfit_report_options Report;
    arcfit_report_options_init(&Report);
    // The text: nlohmann::json's ordered objects leak a block when an
    // insertion's storage is refused, which is theirs to mend.
    Report.residuals = 1;
    Status = arcfit_report(&R, 1, &Sample, &Report, Ignore_Bytes, nullptr,
                           nullptr);
  }
  arcfit_fit_result_free(&R);
  arcfit_sample_free(&Sample);
  return Status;
}

// A sample's fit as the tool makes it, its warnings told: one circle (the
// fifth point a suspect), then the circles of the consensus.
int Api_Fit_Sample() {
  arcfit_sample Sample{};
  Sample.xy = Five;
  Sample.n = 5;
  Sample.dimensions = 2;
  arcfit_fit_options O;
  arcfit_fit_options_init(&O);
  O.radius = 1.0;
  int Status = ARCFIT_STATUS_FITTED;
  for (const int32_t Circles : {0, ARCFIT_CIRCLES_ALL}) {
    O.circles = Circles;
    O.min_points = Circles != 0 ? 3 : ARCFIT_MIN_POINTS_DEFAULT;
    arcfit_fit_result *Results = nullptr;
    std::size_t Count = 0;
    char Message[64];
    if (Status == ARCFIT_STATUS_FITTED)
      Status = arcfit_fit_sample(
          &Sample, &O, &Results, &Count,
          [](void * /*Context*/, const char * /*Line*/) {}, nullptr, Message,
          sizeof Message);
    arcfit_fit_results_free(Results, Count);
  }
  return Status;
}

void Api_Expect(const Window &W, int Status) {
  EXPECT_EQ(Status, W.Injected() ? ARCFIT_STATUS_OUT_OF_MEMORY
                                 : ARCFIT_STATUS_FITTED);
}

void Api_Fit(Window &W) { Api_Expect(W, W.Run([] { return Api_Circle(0); })); }
void Api_Reject(Window &W) {
  Api_Expect(W, W.Run([] { return Api_Circle(1); }));
}
void Api_Report(Window &W) {
  Api_Expect(W, W.Run([] { return Api_Read_And_Report(); }));
}
void Api_Sample(Window &W) {
  Api_Expect(W, W.Run([] { return Api_Fit_Sample(); }));
}

#endif

struct Scenario {
  const char *Name;
  void (*Body)(Window &);
  long LiveDelta;  // blocks a successful call leaves to its caller
};

const Scenario Scenarios[] = {
    {"Create", Create, 1},
    {"Copy", Copy, 0},
    {"CopyIntoEmpty", Copy_Empty, 1},
    {"Identity", Identity, 0},
    {"Addition", Addition, 0},
    {"Substraction", Substraction, 0},
    {"Product", Product, 0},
    {"ProductIntoAnOperand", Product_Into_Operand, 0},
    {"CopyFromInsideTheDestination", Copy_From_Inside, 0},
    {"Transpose", Transpose, 0},
    {"InverseGauss", Inverse, 0},
    {"PseudoInverse", PseudoInverse, 0},
    {"RefinementStep", Step, 0},
    {"GeometricStep", Geometric_Step, 0},
    {"DemoRefinement", Refinement, 0},
#ifdef ARCFIT_TEST_FIT
    {"ApiFitCircle", Api_Fit, 0},
    {"ApiFitRejecting", Api_Reject, 0},
    {"ApiReadFitAndReport", Api_Report, 0},
    {"ApiFitSample", Api_Sample, 0},
#endif
};

void PrintTo(const Scenario &S, std::ostream *Out) { *Out << S.Name; }

long FailurePoints = 0;

class StorageFailure : public ::testing::TestWithParam<Scenario> {};

TEST_P(StorageFailure, EveryRequestCanFailSafely) {
  const Scenario &S = GetParam();
  const long Start = TheHeap.Live;
  Window Clean(0);
  S.Body(Clean);
  ASSERT_FALSE(Clean.Injected());
  EXPECT_EQ(Clean.Delta(), S.LiveDelta) << "live blocks left by the call";
  EXPECT_EQ(TheHeap.Live, Start) << "blocks leaked";
  ASSERT_GT(Clean.Requests(), 0) << "the operation makes no request";

  for (long k = 1; k <= Clean.Requests(); k++) {
    SCOPED_TRACE("request " + std::to_string(k) + " of " +
                 std::to_string(Clean.Requests()) + " refused");
    Window W(k);
    S.Body(W);
    EXPECT_TRUE(W.Injected());
    EXPECT_EQ(W.Delta(), 0) << "a failed call left blocks behind";
    EXPECT_EQ(TheHeap.Live, Start) << "blocks leaked";
  }
  FailurePoints += Clean.Requests();
  RecordProperty("failure_points", static_cast<int>(Clean.Requests()));
  EXPECT_EQ(TheHeap.ZeroResizes, 0) << "realloc was asked for 0 bytes";
}

INSTANTIATE_TEST_SUITE_P(Library, StorageFailure,
                         ::testing::ValuesIn(Scenarios),
                         [](const ::testing::TestParamInfo<Scenario> &Info) {
                           return std::string(Info.param.Name);
                         });

// A record whose creation failed holds its dimensions and no storage; as a
// destination it must get storage, not be taken as already sized.
TEST(StorageFailure, FailedCreationStillServesAsADestination) {
  T_Matrix B;
  Window W(1);
  EXPECT_EQ(W.Run([&] { return Matrix_Create(&B, 4, 2); }),
            MATRIX_MAKE_NO_STORAGE);
  ASSERT_EQ(B.pArray, nullptr);
  T_Matrix A = Made(4, 2, Tall);
  EXPECT_EQ(Matrix_Copy(A, &B), 0);
  EXPECT_TRUE(Holds(B, 4, 2, Tall));
  Matrix_Free(A);
  Matrix_Free(B);
}

// The steps without storage make no request at all, whatever their input:
// there is no storage for them to miss. Any request would be refused. The
// step through the matrices, counted the same way, shows that the counting
// reaches the library.
TEST(StorageFailure, FusedStepsMakeNoRequest) {
  std::vector<T_Point2D> Arc(100001);
  for (std::size_t i = 0; i < Arc.size(); i++) {
    const double a = 0.001 * static_cast<double>(i);
    Arc[i] = {static_cast<float>(3 + 10 * std::cos(a)),
              static_cast<float>(-2 + 10 * std::sin(a))};
  }
  const T_Point2D On_Centre[2] = {{1, 1}, {0, 1}};
  struct Case {
    const char *Name;
    const T_Point2D *P;
    int32_t N;
    float R;
    T_Point2D Pc;
  } const Cases[] = {
      {"demo square", Square, 4, 1, Seed},
      {"an arc of many points",
       Arc.data(),
       static_cast<int32_t>(Arc.size()),
       10,
       {23, 13}},
      {"one point", Square, 1, 1, Seed},
      {"no points", nullptr, 0, 1, Seed},
      {"a point on the centre", On_Centre, 2, 1, {1, 1}},
  };
  Window Counted(0);
  T_Point2D Pc = Seed;
  (void)Counted.Run([&] { return Arcfit_N_Points(Square, 4, 1, &Pc); });
  ASSERT_GT(Counted.Requests(), 0) << "requests are not counted";

  for (Step_Function Refine_Once :
       {Arcfit_N_Points_Fused, Arcfit_N_Points_Geometric_Fused})
    for (const Case &K : Cases) {
      SCOPED_TRACE(K.Name);
      Window W(1);
      Pc = K.Pc;
      (void)W.Run([&] { return Refine_Once(K.P, K.N, K.R, &Pc); });
      EXPECT_EQ(W.Requests(), 0);
      EXPECT_EQ(W.Delta(), 0);
    }
}

// Reports the total, so that CI logs show how much was exercised.
class Total : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf("allocation failure points exercised: %ld\n", FailurePoints);
  }
};
const auto *const TheTotal = ::testing::AddGlobalTestEnvironment(new Total);

}  // namespace
