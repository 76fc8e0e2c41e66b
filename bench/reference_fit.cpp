// A compact fit to compare the tool with: the same problem, the centre of a
// circle of known radius by least squares of the orthogonal deviations,
// solved in double precision with nothing but what it needs. The text is
// read whole and parsed with from_chars (a header line is skipped, fields
// are separated by one byte); the seed is the algebraic circle of the
// points; each Gauss-Newton step is one pass over the points.
//
//   reference_fit RADIUS FILE  ->  "centre: X, Y" and "iterations: K"
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct T_Point {
  double X;
  double Y;
};

bool Load(const char *Path, std::string *Text) {
  FILE *File = std::fopen(Path, "rb");
  if (File == nullptr) return false;
  char Buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(Buffer, 1, sizeof Buffer, File)) > 0)
    Text->append(Buffer, n);
  const bool Read = std::ferror(File) == 0;
  (void)std::fclose(File);
  return Read;
}

// Two numbers a line; a first line that does not start with one is a header.
bool Parse(const std::string &Text, std::vector<T_Point> *Points) {
  const char *p = Text.data();
  const char *End = p + Text.size();
  double Ignored = 0.0;
  if (std::from_chars(p, End, Ignored).ec != std::errc())
    while (p < End && *p++ != '\n') {
    }
  while (p < End) {
    T_Point P{};
    auto Parsed = std::from_chars(p, End, P.X);
    if (Parsed.ec != std::errc() || Parsed.ptr == End) return false;
    Parsed = std::from_chars(Parsed.ptr + 1, End, P.Y);
    if (Parsed.ec != std::errc()) return false;
    p = Parsed.ptr;
    while (p < End && (*p == '\r' || *p == '\n')) p++;
    Points->push_back(P);
  }
  return !Points->empty();
}

// The algebraic circle through the points about their mean (Kasa).
T_Point Seed(const std::vector<T_Point> &Points) {
  double Mx = 0.0;
  double My = 0.0;
  for (const T_Point &P : Points) {
    Mx += P.X;
    My += P.Y;
  }
  const auto N = static_cast<double>(Points.size());
  Mx /= N;
  My /= N;
  double Suu = 0, Svv = 0, Suv = 0, Suuu = 0, Svvv = 0, Suvv = 0, Svuu = 0;
  for (const T_Point &P : Points) {
    const double u = P.X - Mx;
    const double v = P.Y - My;
    Suu += u * u;
    Svv += v * v;
    Suv += u * v;
    Suuu += u * u * u;
    Svvv += v * v * v;
    Suvv += u * v * v;
    Svuu += v * u * u;
  }
  const double a = 0.5 * (Suuu + Suvv);
  const double b = 0.5 * (Svvv + Svuu);
  const double D = Suu * Svv - Suv * Suv;
  return {Mx + (a * Svv - b * Suv) / D, My + (b * Suu - a * Suv) / D};
}

// Gauss-Newton on |P - C| - R over C, one pass a step.
int Refine(const std::vector<T_Point> &Points, double R, T_Point *C) {
  int Step = 0;
  for (; Step < 100; Step++) {
    double Jxx = 0, Jxy = 0, Jyy = 0, Gx = 0, Gy = 0;
    for (const T_Point &P : Points) {
      const double dx = P.X - C->X;
      const double dy = P.Y - C->Y;
      const double d = std::sqrt(dx * dx + dy * dy);
      const double ux = dx / d;
      const double uy = dy / d;
      const double f = d - R;
      Jxx += ux * ux;
      Jxy += ux * uy;
      Jyy += uy * uy;
      Gx += ux * f;
      Gy += uy * f;
    }
    const double D = Jxx * Jyy - Jxy * Jxy;
    // J = -u, so the step -(J'J)^-1 J'f is +(U'U)^-1 U'f.
    const double Sx = (Jyy * Gx - Jxy * Gy) / D;
    const double Sy = (Jxx * Gy - Jxy * Gx) / D;
    C->X += Sx;
    C->Y += Sy;
    if (std::hypot(Sx, Sy) <= 1e-12 * R) return Step + 1;
  }
  return Step;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: reference_fit RADIUS FILE\n", stderr);
    return 2;
  }
  const double R = std::strtod(argv[1], nullptr);
  std::string Text;
  std::vector<T_Point> Points;
  if (!Load(argv[2], &Text) || !Parse(Text, &Points)) {
    std::fprintf(stderr, "reference_fit: cannot read %s\n", argv[2]);
    return 2;
  }
  T_Point C = Seed(Points);
  const int Steps = Refine(Points, R, &C);
  std::printf("centre: %.17g, %.17g\niterations: %d\n", C.X, C.Y, Steps);
  return 0;
}
