// One refinement step of the library, through its matrices and without
// storage, against baselines measured in the same run: the least work a
// step can do, the floor of the library's own arithmetic, the same step
// with Eigen, and Ceres Solver.
//
// The allocator is held in one state for the whole run (see Fixed_Heap),
// so that what a step pays for its storage does not depend on the
// benchmarks that ran before it.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <arcfit/Arcfit.h>
#include <arcfit/Matrix.h>

#ifdef ARCFIT_BENCH_EIGEN
#include <Eigen/Dense>
#endif
#ifdef ARCFIT_BENCH_CERES
#include <ceres/ceres.h>
#endif

// Live and peak heap bytes, counted in wrappers around malloc, realloc and
// free (this program is linked with --wrap for them).
extern "C" {
void *__real_malloc(std::size_t Size);
void *__real_calloc(std::size_t Count, std::size_t Size);
void *__real_realloc(void *Block, std::size_t Size);
void __real_free(void *Block);
}

namespace {
// Counting is on only while a step is measured for memory, so that the
// timed runs pay no more than a branch. Signed: a block obtained while
// counting was off may be freed while it is on.
bool Counting = false;
std::ptrdiff_t Live = 0;
std::ptrdiff_t Peak = 0;
long Requests = 0;
std::ptrdiff_t Usable(void *Block) {
  return static_cast<std::ptrdiff_t>(malloc_usable_size(Block));
}
void Note_Peak() {
  Requests++;
  Peak = Live > Peak ? Live : Peak;
}
}  // namespace

extern "C" {
void *__wrap_malloc(std::size_t Size) {
  void *Block = __real_malloc(Size);
  if (!Counting) return Block;
  if (Block != nullptr) Live += Usable(Block);
  Note_Peak();
  return Block;
}
void *__wrap_calloc(std::size_t Count, std::size_t Size) {
  void *Block = __real_calloc(Count, Size);
  if (!Counting) return Block;
  if (Block != nullptr) Live += Usable(Block);
  Note_Peak();
  return Block;
}
void *__wrap_realloc(void *Block, std::size_t Size) {
  if (!Counting) return __real_realloc(Block, Size);
  const std::ptrdiff_t Old = Block != nullptr ? Usable(Block) : 0;
  void *Moved = __real_realloc(Block, Size);
  if (Moved != nullptr || Size == 0) Live -= Old;
  if (Moved != nullptr) Live += Usable(Moved);
  Note_Peak();
  return Moved;
}
void __wrap_free(void *Block) {
  if (Counting && Block != nullptr) Live -= Usable(Block);
  __real_free(Block);
}
}

namespace {

constexpr float Radius = 10.0f;
constexpr T_Point2D Centre = {3.0f, -2.0f};
constexpr T_Point2D Start = {23.0f, 13.0f};  // two and a half radii away

// N points of the circle at random angles with a little radial noise.
const std::vector<T_Point2D> &Points(int64_t N) {
  static std::vector<std::vector<T_Point2D>> Cache(8);
  static std::vector<int64_t> Sizes(8, -1);
  for (std::size_t i = 0; i < Sizes.size(); i++) {
    if (Sizes[i] == N) return Cache[i];
    if (Sizes[i] == -1) {
      std::mt19937 Random(42);
      std::uniform_real_distribution<double> Angle(0.0, 6.283185307179586);
      std::normal_distribution<double> Noise(0.0, 0.01);
      Cache[i].resize(static_cast<std::size_t>(N));
      for (T_Point2D &P : Cache[i]) {
        const double a = Angle(Random);
        const double r = Radius + Noise(Random);
        P = {static_cast<float>(Centre.X + r * std::cos(a)),
             static_cast<float>(Centre.Y + r * std::sin(a))};
      }
      Sizes[i] = N;
      return Cache[i];
    }
  }
  static std::vector<T_Point2D> None;
  return None;
}

// Minor page faults of the process so far: pages the system had to supply.
long Page_Faults() {
  rusage Usage{};
  (void)getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_minflt;
}

void Per_Point(benchmark::State &State) {
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

using Step_Function = float (*)(const T_Point2D *, int32_t, float, T_Point2D *);

void Measure_Step(benchmark::State &State, Step_Function Refine_Once) {
  const std::vector<T_Point2D> &P = Points(State.range(0));
  const auto N = static_cast<int32_t>(P.size());
  for (auto _ : State) {
    T_Point2D C = Start;
    benchmark::DoNotOptimize(Refine_Once(P.data(), N, Radius, &C));
    benchmark::DoNotOptimize(C);
  }
  Per_Point(State);
  // One more step, counted: the most heap it holds at once beyond what was
  // live before it, how many requests it makes, and how many pages it
  // touches for the first time.
  T_Point2D C = Start;
  Live = Peak = 0;
  Requests = 0;
  const long Faults = Page_Faults();
  Counting = true;
  benchmark::DoNotOptimize(Refine_Once(P.data(), N, Radius, &C));
  Counting = false;
  State.counters["page_faults"] = static_cast<double>(Page_Faults() - Faults);
  State.counters["peak_bytes_per_point"] =
      static_cast<double>(Peak) / static_cast<double>(N);
  State.counters["heap_requests"] = static_cast<double>(Requests);
}

void BM_Step(benchmark::State &State) { Measure_Step(State, Arcfit_N_Points); }
void BM_Fused_Step(benchmark::State &State) {
  Measure_Step(State, Arcfit_N_Points_Fused);
}
void BM_Geometric_Step(benchmark::State &State) {
  Measure_Step(State, Arcfit_N_Points_Geometric);
}
void BM_Geometric_Fused_Step(benchmark::State &State) {
  Measure_Step(State, Arcfit_N_Points_Geometric_Fused);
}

// The matrices of a step, for the products and the pseudo-inverse alone.
struct Step_Matrices {
  T_Matrix Jf{}, JT{}, F{}, Normal{}, Pseudo{}, Delta{};
  explicit Step_Matrices(const std::vector<T_Point2D> &P) {
    const auto N = static_cast<int32_t>(P.size());
    (void)Matrix_Create(&Jf, N, 2);
    (void)Matrix_Create(&F, N, 1);
    for (int32_t i = 0; i < N; i++) {
      const double dx = static_cast<double>(Start.X) - P[i].X;
      const double dy = static_cast<double>(Start.Y) - P[i].Y;
      Matrix_Set(&Jf, i, 0, static_cast<float>(2 * dx));
      Matrix_Set(&Jf, i, 1, static_cast<float>(2 * dy));
      Matrix_Set(&F, i, 0, static_cast<float>(dx * dx + dy * dy - 100.0));
    }
    (void)Matrix_Create(&JT, 1, 1);
    (void)Matrix_Copy(Jf, &JT);
    Matrix_Transpose(&JT);
    (void)Matrix_Create(&Normal, 1, 1);
    (void)Matrix_Product(JT, Jf, &Normal);
    (void)Matrix_Inverse_Gauss(&Normal);
    (void)Matrix_Create(&Pseudo, 1, 1);
    (void)Matrix_Product(Normal, JT, &Pseudo);
    (void)Matrix_Create(&Delta, 1, 1);
  }
  ~Step_Matrices() {
    for (T_Matrix M : {Jf, JT, F, Normal, Pseudo, Delta}) Matrix_Free(M);
  }
  Step_Matrices(const Step_Matrices &) = delete;
  Step_Matrices &operator=(const Step_Matrices &) = delete;
};

void BM_Product_Normal(benchmark::State &State) {  // JT (2xN) x J (Nx2)
  Step_Matrices M(Points(State.range(0)));
  T_Matrix C;
  (void)Matrix_Create(&C, 2, 2);
  for (auto _ : State) benchmark::DoNotOptimize(Matrix_Product(M.JT, M.Jf, &C));
  Matrix_Free(C);
  Per_Point(State);
}

void BM_Product_Pseudo(benchmark::State &State) {  // (2x2) x JT (2xN)
  Step_Matrices M(Points(State.range(0)));
  T_Matrix C;
  (void)Matrix_Create(&C, 2, static_cast<int32_t>(State.range(0)));
  for (auto _ : State)
    benchmark::DoNotOptimize(Matrix_Product(M.Normal, M.JT, &C));
  Matrix_Free(C);
  Per_Point(State);
}

void BM_Product_Correction(benchmark::State &State) {  // (2xN) x F (Nx1)
  Step_Matrices M(Points(State.range(0)));
  for (auto _ : State)
    benchmark::DoNotOptimize(Matrix_Product(M.Pseudo, M.F, &M.Delta));
  Per_Point(State);
}

void BM_PseudoInverse(benchmark::State &State) {
  Step_Matrices M(Points(State.range(0)));
  T_Matrix Pseudo;
  (void)Matrix_Create(&Pseudo, 1, 1);
  for (auto _ : State)
    benchmark::DoNotOptimize(Matrix_PseudoInverse(M.Jf, &Pseudo));
  Matrix_Free(Pseudo);
  Per_Point(State);
}

// The least work a step can do: one pass accumulating J^T J and J^T f in
// double precision, then the closed-form solution of the 2x2 system.
void BM_One_Pass(benchmark::State &State) {
  const std::vector<T_Point2D> &P = Points(State.range(0));
  for (auto _ : State) {
    const double cx = Start.X, cy = Start.Y, R2 = 100.0;
    double a = 0, b = 0, c = 0, gx = 0, gy = 0;
    for (T_Point2D Q : P) {
      const double dx = cx - Q.X, dy = cy - Q.Y;
      const double jx = 2 * dx, jy = 2 * dy, f = dx * dx + dy * dy - R2;
      a += jx * jx;
      b += jx * jy;
      c += jy * jy;
      gx += jx * f;
      gy += jy * f;
    }
    const double Det = a * c - b * b;
    T_Point2D C = {static_cast<float>(cx - (c * gx - b * gy) / Det),
                   static_cast<float>(cy - (a * gy - b * gx) / Det)};
    benchmark::DoNotOptimize(C);
  }
  Per_Point(State);
}

// The floor of the library's arithmetic: only the float-rounded running
// sums a step needs, four for the normal matrix and then two for the
// correction, each in ascending order and rounded after every addition.
void BM_Arithmetic_Floor(benchmark::State &State) {
  Step_Matrices M(Points(State.range(0)));
  const std::size_t N = static_cast<std::size_t>(State.range(0));
  const float *J = M.Jf.pArray;
  const float *Row0 = M.Pseudo.pArray;
  const float *Row1 = M.Pseudo.pArray + N;
  const float *F = M.F.pArray;
  for (auto _ : State) {
    float S00 = 0, S01 = 0, S10 = 0, S11 = 0;
    for (std::size_t i = 0; i < N; i++) {
      const double x = J[2 * i], y = J[2 * i + 1];
      S00 = static_cast<float>(x * x + static_cast<double>(S00));
      S01 = static_cast<float>(x * y + static_cast<double>(S01));
      S10 = static_cast<float>(y * x + static_cast<double>(S10));
      S11 = static_cast<float>(y * y + static_cast<double>(S11));
    }
    benchmark::DoNotOptimize(S00 + S01 + S10 + S11);
    float D0 = 0, D1 = 0;
    for (std::size_t i = 0; i < N; i++) {
      const double f = F[i];
      D0 = static_cast<float>(static_cast<double>(Row0[i]) * f +
                              static_cast<double>(D0));
      D1 = static_cast<float>(static_cast<double>(Row1[i]) * f +
                              static_cast<double>(D1));
    }
    benchmark::DoNotOptimize(D0 + D1);
  }
  Per_Point(State);
}

#ifdef ARCFIT_BENCH_EIGEN
// The step as a user of Eigen writes it.
void BM_Eigen(benchmark::State &State) {
  const std::vector<T_Point2D> &P = Points(State.range(0));
  const Eigen::Index N = State.range(0);
  for (auto _ : State) {
    Eigen::Vector2d C(Start.X, Start.Y);
    Eigen::MatrixXd J(N, 2);
    Eigen::VectorXd f(N);
    for (Eigen::Index i = 0; i < N; i++) {
      const double dx = C.x() - P[i].X, dy = C.y() - P[i].Y;
      J(i, 0) = 2 * dx;
      J(i, 1) = 2 * dy;
      f(i) = dx * dx + dy * dy - 100.0;
    }
    const Eigen::Matrix2d Normal = J.transpose() * J;
    const Eigen::Vector2d Delta = Normal.ldlt().solve(J.transpose() * f);
    C -= Delta;
    benchmark::DoNotOptimize(C);
  }
  Per_Point(State);
}
#endif

#ifdef ARCFIT_BENCH_CERES
struct Residual {
  double x, y;
  template <typename T>
  bool operator()(const T *const c, T *r) const {
    const T dx = c[0] - T(x), dy = c[1] - T(y);
    r[0] = dx * dx + dy * dy - T(100.0);
    return true;
  }
};

void Ceres(benchmark::State &State, int Iterations) {
  const std::vector<T_Point2D> &P = Points(State.range(0));
  double C[2] = {Start.X, Start.Y};
  ceres::Problem Problem;
  for (T_Point2D Q : P)
    Problem.AddResidualBlock(
        new ceres::AutoDiffCostFunction<Residual, 1, 2>(
            new Residual{static_cast<double>(Q.X), static_cast<double>(Q.Y)}),
        nullptr, C);
  ceres::Solver::Options Options;
  Options.linear_solver_type = ceres::DENSE_NORMAL_CHOLESKY;
  Options.max_num_iterations = Iterations;
  Options.logging_type = ceres::SILENT;
  Options.num_threads = 1;
  int Steps = 0;
  for (auto _ : State) {
    C[0] = Start.X;
    C[1] = Start.Y;
    ceres::Solver::Summary Summary;
    ceres::Solve(Options, &Problem, &Summary);
    Steps = Summary.num_successful_steps + Summary.num_unsuccessful_steps;
    benchmark::DoNotOptimize(C);
  }
  State.counters["iterations"] = Steps;
  Per_Point(State);
}

void BM_Ceres_Iteration(benchmark::State &State) { Ceres(State, 1); }
void BM_Ceres_Fit(benchmark::State &State) { Ceres(State, 100); }

// Ceres holds a residual block for each point: 10^7 of them take gigabytes.
void Ceres_Sizes(benchmark::internal::Benchmark *B) {
  for (int64_t N : {4, 100, 10000, 1000000}) B->Arg(N);
}
#endif

void Sizes(benchmark::internal::Benchmark *B) {
  for (int64_t N : {4, 100, 10000, 1000000, 10000000}) B->Arg(N);
}

BENCHMARK(BM_Step)->Apply(Sizes);
BENCHMARK(BM_Fused_Step)->Apply(Sizes);
BENCHMARK(BM_Geometric_Step)->Apply(Sizes);
BENCHMARK(BM_Geometric_Fused_Step)->Apply(Sizes);
BENCHMARK(BM_One_Pass)->Apply(Sizes);
BENCHMARK(BM_Arithmetic_Floor)->Apply(Sizes);
#ifdef ARCFIT_BENCH_EIGEN
BENCHMARK(BM_Eigen)->Apply(Sizes);
#endif
#ifdef ARCFIT_BENCH_CERES
BENCHMARK(BM_Ceres_Iteration)->Apply(Ceres_Sizes);
BENCHMARK(BM_Ceres_Fit)->Apply(Ceres_Sizes);
#endif
BENCHMARK(BM_Product_Normal)->Apply(Sizes);
BENCHMARK(BM_Product_Pseudo)->Apply(Sizes);
BENCHMARK(BM_Product_Correction)->Apply(Sizes);
BENCHMARK(BM_PseudoInverse)->Apply(Sizes);

// glibc adapts its allocator to the program's history: the release of a
// mapped block raises the size from which blocks are mapped and the spare
// memory the heap keeps. A large step then finds its storage already in
// memory or faults it in anew, depending on which benchmarks ran before it
// (at N = 10^6, 4851 or 6804 page faults a step). Setting both thresholds
// to glibc's own starting values turns the adaptation off: every block of
// 128 KiB or more is mapped fresh and returned when released, and the heap
// keeps no more than 128 KiB spare, so every step at every size pays for
// its storage as the first step of a program does (6839 faults at 10^6,
// whatever ran before). Thresholds set through GLIBC_TUNABLES rule instead.
void Fixed_Heap() {
  const char *Tunables = std::getenv("GLIBC_TUNABLES");
  if (Tunables != nullptr && std::strstr(Tunables, "glibc.malloc.") != nullptr)
    return;
  constexpr int kThreshold = 128 * 1024;
  (void)mallopt(M_MMAP_THRESHOLD, kThreshold);
  (void)mallopt(M_TRIM_THRESHOLD, kThreshold);
}

}  // namespace

int main(int argc, char **argv) {
  Fixed_Heap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
