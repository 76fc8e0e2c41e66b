#include "fit/report/Svg.h"

#include "fit/circle/Statistics.h"
#include "fit/report/Report.h"
#include "fit/space/Space.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

namespace {

// The length of the UTF-8 sequence that starts Text, when it encodes a
// character XML 1.0 can hold: 0 for a byte that starts no such sequence
// (a stray or overlong form, a surrogate, U+FFFE, U+FFFF, a control
// character other than tab).
std::size_t Xml_Character(std::string_view Text) {
  const auto Byte = [&Text](std::size_t i) {
    return static_cast<unsigned char>(Text[i]);
  };
  const unsigned char Lead = Byte(0);
  if (Lead < 0x80) return Lead >= 0x20 || Lead == '\t' ? 1 : 0;
  std::size_t Length = 0;
  uint32_t Code = 0;
  uint32_t Least = 0;  // the shortest form's first code point
  if (Lead >= 0xc2 && Lead <= 0xdf) {
    Length = 2, Code = Lead & 0x1fu, Least = 0x80;
  } else if (Lead >= 0xe0 && Lead <= 0xef) {
    Length = 3, Code = Lead & 0x0fu, Least = 0x800;
  } else if (Lead >= 0xf0 && Lead <= 0xf4) {
    Length = 4, Code = Lead & 0x07u, Least = 0x10000;
  } else {
    return 0;
  }
  if (Text.size() < Length) return 0;
  for (std::size_t i = 1; i < Length; i++) {
    if ((Byte(i) & 0xc0u) != 0x80) return 0;
    Code = Code << 6 | (Byte(i) & 0x3fu);
  }
  const bool Allowed = Code >= Least && Code <= 0x10ffff &&
                       !(Code >= 0xd800 && Code <= 0xdfff) && Code != 0xfffe &&
                       Code != 0xffff;
  return Allowed ? Length : 0;
}

// Text as XML character data, valid UTF-8 whatever bytes it holds: a byte
// that cannot be part of it is shown as \xNN, as the tool's messages show
// it, so a file name that is not UTF-8 still reads as its bytes.
std::string Escape(std::string_view Text) {
  std::string Out;
  while (!Text.empty()) {
    const std::size_t Length = Xml_Character(Text);
    if (Length == 0) {
      char Shown[8];
      (void)std::snprintf(Shown, sizeof Shown, "\\x%02x",
                          static_cast<unsigned char>(Text[0]));
      Out += Shown;
      Text.remove_prefix(1);
      continue;
    }
    switch (Text[0]) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      case '\'':
        Out += "&apos;";
        break;
      default:
        Out.append(Text.data(), Length);
    }
    Text.remove_prefix(Length);
  }
  return Out;
}

std::string Number(double Value) {
  char Text[32];
  (void)std::snprintf(Text, sizeof Text, "%.2f", Value);
  return Text;
}

// An attribute with a length on the page: ' Name="12.34"'.
std::string At(const char *Name, double Value) {
  return std::string(" ") + Name + "=\"" + Number(Value) + "\"";
}

// The ends of a line.
std::string Ends(double X1, double Y1, double X2, double Y2) {
  return At("x1", X1) + At("y1", Y1) + At("x2", X2) + At("y2", Y2);
}

std::string Text(double X, double Y, const std::string &Rest,
                 const std::string &Content) {
  return "<text" + At("x", X) + At("y", Y) + Rest + ">" + Content + "</text>\n";
}

// A step of 1, 2 or 5 times a power of ten giving a handful of ticks.
double Tick(double Span) {
  const double Raw = Span / 6;
  const double Power = std::pow(10.0, std::floor(std::log10(Raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * Power >= Raw) return m * Power;
  return 10 * Power;
}

// At most 20 multiples of Step from Min to Max. Counted, not accumulated:
// far from the origin x + Step can equal x. The one at zero is 0, not -0.
std::vector<double> Ticks(double Min, double Max, double Step) {
  std::vector<double> Values;
  const double First = std::ceil(Min / Step);
  for (int i = 0; i < 20 && (First + i) * Step <= Max; i++)
    Values.push_back(First + i == 0 ? 0.0 : (First + i) * Step);
  return Values;
}

// The data's box on the page: x grows to the right, y upwards. The tick
// labels are offsets from a round origin, written once, so that survey
// coordinates need no more digits on an axis than the span does.
struct View {
  double MinX, MaxX, MinY, MaxY;  // the data box with a margin of its own
  double Scale;                   // page units a data unit
  double Width, Height;           // of the page
  double Step;                    // between ticks, in data units
  T_Point Origin;                 // the labels are offsets from it
  double Left;                    // the margin left of the plot
  const char *Across = "x";       // the axes' names
  const char *Up = "y";
  double Px(double x) const { return Left + (x - MinX) * Scale; }
  double Py(double y) const { return Margin + (MaxY - y) * Scale; }
  double Plot_Right() const { return Px(MaxX); }
  static constexpr double Margin = 60;
  static constexpr double Side = 330;  // the column right of the plot
};

// A round origin for the labels of an axis from Min to Max: 0 near the
// origin, else a multiple of 10 steps at or below Min.
double Round_Origin(double Min, double Max, double Step) {
  if (std::max(std::fabs(Min), std::fabs(Max)) < 100 * Step) return 0.0;
  return std::floor(Min / (10 * Step)) * 10 * Step;
}

// A label: fixed notation with the decimals the step needs; far outside
// what fixed notation shows well, six significant digits.
std::string Label(double Value, double Step) {
  char Text[48];
  if (!(Step >= 1e-6 && Step < 1e9)) {
    (void)std::snprintf(Text, sizeof Text, "%.6g", Value);
  } else {
    const int Decimals = std::max(0, -static_cast<int>(std::floor(
                                         std::log10(Step) + 1e-9)));
    (void)std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  }
  return std::string(Text) == "-0" ? "0" : Text;
}

// The width on the page of a label, at the font size used.
double Label_Width(const std::string &Text) {
  return 7.0 * static_cast<double>(Text.size());
}

bool Finite(T_Point P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

View Framed(View V);

// Widens the box of V to hold P, when finite.
void Include(View *V, T_Point P) {
  if (!Finite(P)) return;
  V->MinX = std::min(V->MinX, P.X);
  V->MaxX = std::max(V->MaxX, P.X);
  V->MinY = std::min(V->MinY, P.Y);
  V->MaxY = std::max(V->MaxY, P.Y);
}

// The box holds the points, the circle, both candidates and the paths.
View Frame(const std::vector<T_Point> &Points, const arcfit_fit_result &Fit,
           double R) {
  const T_Point C = Report_Point(Fit.best.centre);
  View V{};
  V.MinX = C.X - R;
  V.MaxX = C.X + R;
  V.MinY = C.Y - R;
  V.MaxY = C.Y + R;
  for (T_Point P : Points) Include(&V, P);
  for (std::size_t i = 0; i < Fit.best.path_count; i++)
    Include(&V, Report_Point(Fit.best.path[i]));
  if (Fit.has_other)
    for (std::size_t i = 0; i < Fit.other.path_count; i++)
      Include(&V, Report_Point(Fit.other.path[i]));
  return Framed(V);
}

// The page of a box of the data (V's Min and Max): a margin about it, the
// scale and the ticks.
View Framed(View V) {
  double Span = std::max(V.MaxX - V.MinX, V.MaxY - V.MinY);
  if (!(Span > 0) || !std::isfinite(Span)) Span = 1;
  const double Pad = Span * 0.05;
  V.MinX -= Pad;
  V.MaxX += Pad;
  V.MinY -= Pad;
  V.MaxY += Pad;
  const double Side = std::max(V.MaxX - V.MinX, V.MaxY - V.MinY);
  V.Scale = 600 / Side;
  V.Step = Tick(Side);
  V.Origin = {Round_Origin(V.MinX, V.MaxX, V.Step),
              Round_Origin(V.MinY, V.MaxY, V.Step)};
  // The widest y label, and room for the axis's name, left of the plot.
  double Widest = 0;
  for (double y : Ticks(V.MinY, V.MaxY, V.Step))
    Widest = std::max(Widest, Label_Width(Label(y - V.Origin.Y, V.Step)));
  V.Left = std::max(View::Margin, Widest + 16);
  V.Width = (V.MaxX - V.MinX) * V.Scale + V.Left + View::Margin + View::Side;
  V.Height = std::max((V.MaxY - V.MinY) * V.Scale + 2 * View::Margin + 20,
                      660.0);
  return V;
}

std::string Header(const View &V, const std::string &Title) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\"" +
         At("width", V.Width) + At("height", V.Height) + " viewBox=\"0 0 " +
         Number(V.Width) + " " + Number(V.Height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>" +
         Escape(Title) +
         "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

// Axes along the lower and left edges, with ticks and labels.
std::string Axes(const View &V) {
  const double Bottom = V.Py(V.MinY);
  const double Left = V.Px(V.MinX);
  std::string S = "<g stroke=\"#444\" stroke-width=\"1\">\n";
  S += "<line" + Ends(Left, Bottom, V.Px(V.MaxX), Bottom) + "/>\n";
  S += "<line" + Ends(Left, Bottom, Left, V.Py(V.MaxY)) + "/>\n";
  S += "</g>\n<g fill=\"#444\">\n";
  // Every other x label where they would touch.
  const std::vector<double> Xs = Ticks(V.MinX, V.MaxX, V.Step);
  double Widest = 0;
  for (double x : Xs)
    Widest = std::max(Widest, Label_Width(Label(x - V.Origin.X, V.Step)));
  const std::size_t Every = Widest + 8 > V.Step * V.Scale ? 2 : 1;
  for (std::size_t i = 0; i < Xs.size(); i++) {
    const double x = Xs[i];
    S += "<line stroke=\"#444\"" + Ends(V.Px(x), Bottom, V.Px(x), Bottom + 5) +
         "/>";
    if (i % Every == 0)
      S += Text(V.Px(x), Bottom + 18, " text-anchor=\"middle\"",
                Label(x - V.Origin.X, V.Step));
  }
  for (double y : Ticks(V.MinY, V.MaxY, V.Step))
    S += "<line stroke=\"#444\"" + Ends(Left - 5, V.Py(y), Left, V.Py(y)) +
         "/>" +
         Text(Left - 8, V.Py(y) + 4, " text-anchor=\"end\"",
              Label(y - V.Origin.Y, V.Step));
  const bool Offset = V.Origin.X != 0.0 || V.Origin.Y != 0.0;
  const std::string X = V.Across;
  const std::string Y = V.Up;
  S += Text(V.Plot_Right(), Bottom + 34, " text-anchor=\"end\"",
            Offset ? X + " \u2212 " + Label(V.Origin.X, V.Step) + ", " + Y +
                         " \u2212 " + Label(V.Origin.Y, V.Step)
                   : X + ", " + Y);
  return S + "</g>\n";
}

// A circle about a point of the data; Rest holds its radius and colours.
std::string Circle(const View &V, T_Point P, const std::string &Rest) {
  return "<circle" + At("cx", V.Px(P.X)) + At("cy", V.Py(P.Y)) + Rest + "/>\n";
}

// The fitted circle and the points.
std::string Fitted(const View &V, const std::vector<T_Point> &Points,
                   T_Point Centre, double R) {
  std::string S = Circle(V, Centre,
                         At("r", R * V.Scale) +
                             " fill=\"none\" stroke=\"#1f77b4\" "
                             "stroke-width=\"1.5\"");
  S += "<g fill=\"#d62728\">\n";
  for (T_Point P : Points) S += Circle(V, P, " r=\"2.5\"");
  return S + "</g>\n";
}

// The estimates from a seed to its centre, joined by a dashed line.
std::string Path(const View &V, const arcfit_candidate &K,
                 const std::string &Colour) {
  std::string Line = "<polyline fill=\"none\" stroke=\"" + Colour +
                     "\" stroke-dasharray=\"4 3\" points=\"";
  std::string Dots;
  if (K.path_count > 0 && Finite(Report_Point(K.path[0])))
    Dots += Circle(V, Report_Point(K.path[0]), " r=\"4.5\" fill=\"none\" stroke=\"" +
                                          Colour + "\" stroke-width=\"1.5\"");
  for (std::size_t i = 0; i < K.path_count; i++) {
    const T_Point P = Report_Point(K.path[i]);
    if (!Finite(P)) continue;
    Line += Number(V.Px(P.X)) + "," + Number(V.Py(P.Y)) + " ";
    Dots += Circle(V, P, " r=\"1.5\" fill=\"" + Colour + "\"");
  }
  return Line + "\"/>\n" + Dots;
}

std::string Cross(const View &V, T_Point P, const std::string &Colour) {
  const double x = V.Px(P.X);
  const double y = V.Py(P.Y);
  return "<path stroke=\"" + Colour + "\" stroke-width=\"2\" d=\"M" +
         Number(x - 6) + " " + Number(y) + " H" + Number(x + 6) + " M" +
         Number(x) + " " + Number(y - 6) + " V" + Number(y + 6) + "\"/>\n";
}

using T_Items = std::vector<std::pair<std::string, std::string>>;

std::string Rows(const View &V, const T_Items &Items, double Top,
                 const std::string &Title);

// The scale bar under the plot; Base is its height on the page. Units is
// escaped already.
std::string Scale_Bar(const View &V, double Base, const std::string &Units) {
  const double Bar = V.Step * V.Scale;
  return "<g stroke=\"#000\" stroke-width=\"2\"><line" +
         Ends(V.Left, Base, V.Left + Bar, Base) + "/></g>\n" +
         Text(V.Left + Bar + 8, Base + 4, "",
              Text_Rounded(V.Step) + (Units.empty() ? " units" : " " + Units));
}

// The left edge of the column right of the plot.
double Side_X(const View &V) { return V.Plot_Right() + 40; }

// Scale bar under the plot, the legend in the column beside it from Top,
// and the title above it all.
std::string Legend(const View &V, const arcfit_fit_result &Fit,
                   const std::string &Units, double Top,
                   const std::string &Title) {
  std::string S = Scale_Bar(V, V.Py(V.MinY) + 56, Units);
  T_Items Items = {
      {"#d62728", "\u25cf points"},
      {"#1f77b4", "+ centre, and the circle of radius " +
                      Text_Shortest(Fit.radius)},
      {"#2ca02c", "\u25cb seed, - - its estimates"}};
  if (Fit.has_other) Items.emplace_back("#9467bd", "+ the other candidate");
  return S + Rows(V, Items, Top, Title);
}

// The legend's rows (colour, text) from Top down in the side column, and
// the title, the last text drawn.
std::string Rows(const View &V, const T_Items &Items, double Top,
                 const std::string &Title) {
  std::string S;
  double Row = Top;
  for (const auto &Item : Items) {
    S += Text(Side_X(V), Row, " fill=\"" + Item.first + "\"",
              Escape(Item.second));
    Row += 16;
  }
  return S + "<text" + At("x", V.Left) + " y=\"20\">" + Escape(Title) +
         "</text>\n";
}

/* what a metrologist reads: the deviations magnified, and the numbers */

// Six significant digits, in fixed notation from 10^-6 up to 10^15
// (0.0000314022, not 3.14022e-05), as a statistic is read off a page.
std::string Value_Text(double Value) {
  const double Size = std::fabs(Value);
  if (!(Size >= 1e-6 && Size < 1e15)) return Text_Rounded(Value);
  const int Decimals =
      std::max(0, 5 - static_cast<int>(std::floor(std::log10(Size))));
  char Text[48];
  (void)std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

// The largest of 1, 2 or 5 times a power of ten not above Value.
double Round_Down(double Value) {
  const double Power = std::pow(10.0, std::floor(std::log10(Value)));
  for (double m : {5.0, 2.0})
    if (m * Power <= Value) return m * Power;
  return Power;
}

std::string Factor_Text(double Factor) {
  char Text[32];
  (void)std::snprintf(Text, sizeof Text, Factor >= 1 ? "%.0f" : "%.6g",
                      Factor);
  return Text;
}

// The points' angles about Centre, in the order they go round from the
// widest gap, so an arc's line does not cross its gap.
std::vector<std::pair<double, std::size_t>> Round_Order(
    const std::vector<T_Point> &Points, T_Point Centre) {
  std::vector<std::pair<double, std::size_t>> A;
  for (std::size_t i = 0; i < Points.size(); i++)
    A.emplace_back(std::atan2(Points[i].Y - Centre.Y, Points[i].X - Centre.X),
                   i);
  std::sort(A.begin(), A.end());
  if (A.empty()) return A;
  std::size_t After = 0;
  double Widest = A.front().first + 2 * 3.141592653589793 - A.back().first;
  for (std::size_t i = 1; i < A.size(); i++)
    if (A[i].first - A[i - 1].first > Widest) {
      Widest = A[i].first - A[i - 1].first;
      After = i;
    }
  std::rotate(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(After),
              A.end());
  return A;
}

// The indices of the smallest and the largest of E (the first of equals);
// 0 and 0 when E is empty.
std::pair<std::size_t, std::size_t> Extremes(const std::vector<double> &E) {
  std::size_t Low = 0;
  std::size_t High = 0;
  for (std::size_t i = 0; i < E.size(); i++) {
    if (E[i] < E[Low]) Low = i;
    if (E[i] > E[High]) High = i;
  }
  return {Low, High};
}

// The polar deviation plot of the points about centre C, E[i] the
// deviation of point i: the nominal circle, and each point at its angle
// about the centre at radius Nominal + Factor * deviation on the
// nominal's scale, Factor a round magnification that makes the largest
// |deviation| fill between half the band and the band; the zone from min
// to max dashed, both marked, and the points joined all round when Round.
// Deviations within the rounding of the radius are drawn unmagnified: they
// would only show that rounding.
std::string Polar(const View &V, const std::vector<T_Point> &Points, T_Point C,
                  const std::vector<double> &E, bool Round, double R,
                  const std::string &Units, double Top) {
  constexpr double Nominal = 90;
  constexpr double Band = 40;
  const double X0 = Side_X(V) + 140;
  const double Y0 = Top + 160;
  const auto [Low, High] = Extremes(E);
  const double Largest =
      E.empty() ? 0.0 : std::max(std::fabs(E[Low]), std::fabs(E[High]));
  const double Page = Nominal / R;  // page units a data unit, at the nominal
  const bool Shown = Largest > 1e-13 * R && std::isfinite(Largest * Page);
  const double Factor = Shown ? Round_Down(Band / (Largest * Page)) : 1.0;
  const auto Radial = [&](double Deviation) {
    return std::max(0.0, Nominal + Factor * Page * Deviation);
  };
  const auto At_Angle = [&](std::size_t i) {
    const double Angle =
        std::atan2(Points[i].Y - C.Y, Points[i].X - C.X);
    return std::make_pair(X0 + Radial(E[i]) * std::cos(Angle),
                          Y0 - Radial(E[i]) * std::sin(Angle));
  };
  const auto Ring = [&](double Deviation, const std::string &Rest) {
    return "<circle" + At("cx", X0) + At("cy", Y0) + At("r", Radial(Deviation)) +
           " fill=\"none\"" + Rest + "/>\n";
  };
  std::string S = "<rect" + At("x", Side_X(V)) + At("y", Top) +
                  At("width", 280) + At("height", 340) +
                  " fill=\"#fafafa\" stroke=\"#ccc\"/>\n";
  S += Ring(0, " stroke=\"#1f77b4\" stroke-width=\"1.2\"");
  const std::string Unit = Units.empty() ? "" : " " + Units;
  S += Text(Side_X(V) + 8, Top + 16, " font-weight=\"bold\"",
            Shown ? "deviations \u00d7 " + Factor_Text(Factor)
                  : std::string("deviations: within rounding"));
  S += Text(Side_X(V) + 8, Top + 333, " fill=\"#555\"",
            "about R = " + Text_Shortest(R) + Unit + "; zone dashed");
  if (E.empty()) return S;
  S += Ring(E[Low], " stroke=\"#999\" stroke-dasharray=\"3 3\"");
  S += Ring(E[High], " stroke=\"#999\" stroke-dasharray=\"3 3\"");
  // A profile all round is closed; an arc is not joined across its gap.
  std::string Line = std::string(Round ? "<polygon" : "<polyline") +
                     " class=\"deviations\" fill=\"none\" "
                     "stroke=\"#d62728\" stroke-width=\"1\" points=\"";
  std::string Dots = "<g fill=\"#d62728\">\n";
  for (const auto &A : Round_Order(Points, C)) {
    const auto Q = At_Angle(A.second);
    Line += Number(Q.first) + "," + Number(Q.second) + " ";
    Dots += "<circle" + At("cx", Q.first) + At("cy", Q.second) +
            " r=\"1.8\"/>\n";
  }
  S += Line + "\"/>\n" + Dots + "</g>\n";
  // Min and max: a ring at each, their values at the panel's foot.
  const auto Mark = [&](std::size_t i, const char *Name, const char *Colour,
                        double Row) {
    const auto Q = At_Angle(i);
    return "<circle" + At("cx", Q.first) + At("cy", Q.second) +
           " r=\"4.5\" fill=\"none\" stroke=\"" + Colour +
           "\" stroke-width=\"1.5\"/>\n" +
           Text(Side_X(V) + 8, Row, std::string(" fill=\"") + Colour + "\"",
                "\u25cb " + std::string(Name) + " " + Value_Text(E[i]) +
                    Unit);
  };
  return S + Mark(Low, "min", "#1f3fb4", Top + 300) +
         Mark(High, "max", "#b41f1f", Top + 316);
}

// Lines of (name, value) in a box from Top in the side column.
std::string Box(const View &V, const T_Items &Lines, double Top) {
  std::string S = "<rect" + At("x", Side_X(V)) + At("y", Top) +
                  At("width", 280) +
                  At("height", 16.0 * static_cast<double>(Lines.size()) + 12) +
                  " fill=\"none\" stroke=\"#ccc\"/>\n";
  double Row = Top + 18;
  for (const auto &L : Lines) {
    S += Text(Side_X(V) + 8, Row, " fill=\"#555\"", L.first) +
         Text(Side_X(V) + 104, Row, "", L.second);
    Row += 16;
  }
  return S;
}

// The results of the fit, a line each, in a box from Top.
std::string Results_Box(const View &V, const arcfit_fit_result &St, double R,
                        std::size_t Count, const std::string &Units,
                        double Top) {
  const std::string U = Units.empty() ? "" : " " + Units;
  const T_Items Lines = {
      {"centre x", Text_Shortest(St.best.centre.x) + U},
      {"centre y", Text_Shortest(St.best.centre.y) + U},
      {"radius", Text_Shortest(R) + U},
      {"points", std::to_string(Count)},
      {"RMS", Value_Text(St.rms) + U},
      {"min", Value_Text(St.min) + U},
      {"max", Value_Text(St.max) + U},
      {"peak-to-valley", Value_Text(St.peak_to_valley) + U},
      {"coverage", Text_Rounded(St.coverage_degrees) + " degrees"}};
  return Box(V, Lines, Top);
}

// The colours of the circles of a consensus fit, in turn.
const char *const Palette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd",
                               "#8c564b", "#e377c2", "#17becf", "#bcbd22"};

const char *Colour_Of(std::size_t Circle) {
  return Palette[Circle % (sizeof Palette / sizeof Palette[0])];
}

// A point no circle took: a hollow grey cross, drawn under the others.
std::string Rejected_Cross(const View &V, T_Point P) {
  const double x = V.Px(P.X);
  const double y = V.Py(P.Y);
  return "<path d=\"M" + Number(x - 3.5) + " " + Number(y - 3.5) + " L" +
         Number(x + 3.5) + " " + Number(y + 3.5) + " M" + Number(x - 3.5) +
         " " + Number(y + 3.5) + " L" + Number(x + 3.5) + " " +
         Number(y - 3.5) + "\"/>\n";
}

// Which circle each point belongs to; Count for none.
std::vector<std::size_t> Owners(std::size_t Points,
                                const arcfit_fit_result *Circles,
                                std::size_t Count) {
  std::vector<std::size_t> Owner(Points, Count);
  for (std::size_t k = 0; k < Count; k++)
    for (std::size_t j = 0; j < Circles[k].inlier_count; j++)
      Owner[Circles[k].inliers[j]] = k;
  return Owner;
}

View Consensus_View(const std::vector<T_Point> &Points,
                    const arcfit_fit_result *Circles, std::size_t Count,
                    double R) {
  View V{};
  V.MinX = V.MinY = std::numeric_limits<double>::infinity();
  V.MaxX = V.MaxY = -std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < Count; k++) {
    const T_Point C = Report_Point(Circles[k].best.centre);
    Include(&V, {C.X - R, C.Y - R});
    Include(&V, {C.X + R, C.Y + R});
  }
  for (T_Point P : Points) Include(&V, P);
  return Framed(V);
}

// The legend lists this many circles; the numbers at the centres name the
// others.
constexpr std::size_t Listed_Circles = 24;

T_Items Consensus_Items(const arcfit_fit_result *Circles, std::size_t Count,
                        std::size_t Rejected) {
  const double Radius = Circles->radius;
  T_Items Items;
  for (std::size_t k = 0; k < std::min(Count, Listed_Circles); k++)
    Items.emplace_back(
        Colour_Of(k),
        "\u25cf + " +
            (Count > 1 ? "circle " + std::to_string(k + 1) + ": "
                                : std::string()) +
            "its " + std::to_string(Circles[k].inlier_count) +
            " points, centre and circle of radius " + Text_Shortest(Radius));
  if (Count > Listed_Circles)
    Items.emplace_back("#444444", "and " +
                                      std::to_string(Count - Listed_Circles) +
                                      " more circles, numbered at their centres");
  Items.emplace_back("#888888", "\u00d7 " + std::to_string(Rejected) +
                                    (Count > 1 ? " points of no circle"
                                                        : " rejected points"));
  return Items;
}

}  // namespace

std::string Svg_Consensus(const std::vector<T_Point> &Points,
                          const arcfit_fit_result *Circles, std::size_t Count,
                          const std::string &Title, const std::string &Units) {
  const double R = std::fabs(Circles->radius);
  const View V = Consensus_View(Points, Circles, Count, R);
  const std::vector<std::size_t> Owner = Owners(Points.size(), Circles, Count);
  std::string S = Header(V, Title) + Axes(V) +
                  "<g fill=\"none\" stroke=\"#888888\" stroke-width=\"1.2\">\n";
  std::size_t Rejected = 0;
  for (std::size_t i = 0; i < Points.size(); i++)
    if (Owner[i] == Count) {
      S += Rejected_Cross(V, Points[i]);
      Rejected++;
    }
  S += "</g>\n";
  for (std::size_t k = 0; k < Count; k++) {
    const std::string Colour = Colour_Of(k);
    const T_Point C = Report_Point(Circles[k].best.centre);
    S += Circle(V, C,
                At("r", R * V.Scale) + " fill=\"none\" stroke=\"" + Colour +
                    "\" stroke-width=\"1.5\"");
    S += "<g fill=\"" + Colour + "\">\n";
    for (std::size_t j = 0; j < Circles[k].inlier_count; j++)
      S += Circle(V, Points[Circles[k].inliers[j]], " r=\"2.5\"");
    S += "</g>\n" + Cross(V, C, Colour);
    // The colours repeat after a few circles: a number names each.
    if (Count > 1)
      S += Text(V.Px(C.X) + 8, V.Py(C.Y) - 8,
                " fill=\"" + Colour + "\" font-weight=\"bold\"",
                std::to_string(k + 1));
  }
  return S + Scale_Bar(V, V.Py(V.MinY) + 56, Escape(Units)) +
         Rows(V, Consensus_Items(Circles, Count, Rejected), 50, Title) +
         "</svg>\n";
}

std::string Svg_Picture(const std::vector<T_Point> &Points,
                        const arcfit_fit_result &Fit, const std::string &Title,
                        const std::string &Units) {
  const double R = std::fabs(Fit.radius);
  const View V = Frame(Points, Fit, R);
  const std::string U = Escape(Units);
  const T_Point Centre = Report_Point(Fit.best.centre);
  std::string S = Header(V, Title) + Axes(V) + Fitted(V, Points, Centre, R);
  if (Fit.has_other)
    S += Cross(V, Report_Point(Fit.other.centre), "#9467bd") +
         Path(V, Fit.other, "#9467bd");
  // The paths over the centres they end at, so the last steps show.
  S += Cross(V, Centre, "#1f77b4") + Path(V, Fit.best, "#2ca02c");
  std::vector<double> E(Points.size());
  for (std::size_t i = 0; i < Points.size(); i++)
    E[i] = Statistics_Deviation(Points[i], Centre, R);
  S += Polar(V, Points, Centre, E, Fit.coverage_degrees > 330, R, U, 40);
  S += Results_Box(V, Fit, R, Points.size(), U, 396);
  return S + Legend(V, Fit, U, 576, Title) + "</svg>\n";
}

/* shapes in space */

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double Degrees = 180 / Pi;

Space_Kind Kind_Of(int Shape) {
  return Shape == ARCFIT_SHAPE_SPHERE    ? Space_Kind::Sphere
         : Shape == ARCFIT_SHAPE_CIRCLE3 ? Space_Kind::Circle
                                         : Space_Kind::Cylinder;
}

T_Point3 Point3_Of(arcfit_point3 P) { return {P.x, P.y, P.z}; }

T_Space_Shape Shape_Of(const arcfit_space_result &Fit) {
  return {Point3_Of(Fit.best.centre), Point3_Of(Fit.best.direction),
          Fit.radius};
}

T_Point3 Point_At(const double *Xyz, std::size_t i) {
  return {Xyz[3 * i], Xyz[3 * i + 1], Xyz[3 * i + 2]};
}

// "(0.1234, -0.5678, 0.8000)": a unit vector, as a label reads it.
std::string Unit_Text(const T_Point3 &U) {
  std::string Out = "(";
  for (const double C : {U.X, U.Y, U.Z}) {
    char Text[32];
    (void)std::snprintf(Text, sizeof Text, "%.4f", C);
    Out += (Out.size() > 1 ? ", " : "") +
           (std::string(Text) == "-0.0000" ? std::string("0.0000") : Text);
  }
  return Out + ")";
}

void Add_Triple(const std::string &Name, const T_Point3 &P,
                const std::string &Unit, T_Items *Lines) {
  Lines->emplace_back(Name + " x", Text_Shortest(P.X) + Unit);
  Lines->emplace_back(Name + " y", Text_Shortest(P.Y) + Unit);
  Lines->emplace_back(Name + " z", Text_Shortest(P.Z) + Unit);
}

// The results box of a shape in space: the shape, then the statistics of
// its deviations. Unit is " mm" or "", escaped.
T_Items Space_Lines(const arcfit_space_result &Fit, std::size_t Count,
                    const std::string &Unit) {
  const T_Space_Shape S = Shape_Of(Fit);
  T_Items Lines;
  if (Fit.shape == ARCFIT_SHAPE_CYLINDER) {
    Add_Triple("axis point", S.Centre, Unit, &Lines);
    Add_Triple("axis", S.Direction, "", &Lines);
  } else {
    Add_Triple("centre", S.Centre, Unit, &Lines);
    if (Fit.shape == ARCFIT_SHAPE_CIRCLE3)
      Add_Triple("normal", S.Direction, "", &Lines);
  }
  const T_Items Statistics = {
      {"radius", Text_Shortest(Fit.radius) + Unit},
      {"points", std::to_string(Count)},
      {"RMS", Value_Text(Fit.rms) + Unit},
      {"min", Value_Text(Fit.min) + Unit},
      {"max", Value_Text(Fit.max) + Unit},
      {"peak-to-valley", Value_Text(Fit.peak_to_valley) + Unit}};
  Lines.insert(Lines.end(), Statistics.begin(), Statistics.end());
  return Lines;
}

double Box_Height(const T_Items &Lines) {
  return 16.0 * static_cast<double>(Lines.size()) + 12;
}

const char *Noun_Of(int Shape) {
  return Shape == ARCFIT_SHAPE_SPHERE    ? "sphere"
         : Shape == ARCFIT_SHAPE_CIRCLE3 ? "circle"
                                         : "cylinder";
}

// The angle the points cover about C, in degrees: 360 less their widest
// gap.
double Covered_Degrees(const std::vector<T_Point> &Points, T_Point C) {
  const auto A = Round_Order(Points, C);
  if (A.size() < 2) return 0;
  double Gap = A.front().first - A.back().first;
  if (Gap <= 0) Gap += 2 * Pi;
  return 360 - Gap * Degrees;
}

// A circle in space in its plane: the points projected on it, as offsets
// (u, v) from the centre along Point3_Basis of the normal, the circle, and
// beside it the polar plot of their deviations in space.
std::string Circle_In_Its_Plane(const double *Xyz, std::size_t N,
                                const arcfit_space_result &Fit,
                                const std::string &Title,
                                const std::string &Units) {
  const T_Space_Shape Shape = Shape_Of(Fit);
  const double R = std::fabs(Fit.radius);
  T_Point3 U{};
  T_Point3 W{};
  Point3_Basis(Shape.Direction, &U, &W);
  std::vector<T_Point> Plane(N);
  std::vector<double> E(N);
  for (std::size_t i = 0; i < N; i++) {
    const T_Point3 P = Point_At(Xyz, i);
    const T_Point3 D = Point3_Sub(P, Shape.Centre);
    Plane[i] = {Point3_Dot(D, U), Point3_Dot(D, W)};
    E[i] = Space_Deviation(Space_Kind::Circle, Shape, P);
  }
  View V{};
  V.MinX = V.MinY = -R;
  V.MaxX = V.MaxY = R;
  for (const T_Point P : Plane) Include(&V, P);
  V.Across = "u";
  V.Up = "v";
  V = Framed(V);
  const std::string Unit = Units.empty() ? "" : " " + Units;
  const T_Items Lines = Space_Lines(Fit, N, Unit);
  const double Legend_Top = 396 + Box_Height(Lines) + 24;
  T_Items Items = {
      {"#d62728", "\u25cf points, projected on the circle's plane"},
      {"#1f77b4",
       "+ centre, and the circle of radius " + Text_Shortest(Fit.radius)},
      {"#555555", "u " + Unit_Text(U) + ", across the normal"},
      {"#555555", "v " + Unit_Text(W) + ", normal \u00d7 u"}};
  if (Fit.ambiguous != 0)
    Items.emplace_back("#9467bd", "another circle fits as well");
  V.Height = std::max(V.Height,
                      Legend_Top + 16 * static_cast<double>(Items.size()) + 20);
  const T_Point Centre{0, 0};
  std::string S = Header(V, Title) + Axes(V) + Fitted(V, Plane, Centre, R) +
                  Cross(V, Centre, "#1f77b4");
  S += Polar(V, Plane, Centre, E, Covered_Degrees(Plane, Centre) > 330, R,
             Units, 40);
  S += Box(V, Lines, 396);
  return S + Scale_Bar(V, V.Py(V.MinY) + 56, Units) +
         Rows(V, Items, Legend_Top, Title) + "</svg>\n";
}

/* the deviations of a sphere or a cylinder over two coordinates */

// Where each point lies on the surface: X an angle in degrees, unwrapped
// so that the points' angles run without a break; Y an angle (a sphere's
// elevation) or a length (along a cylinder's axis); E its deviation.
struct T_Map {
  std::vector<double> X, Y, E;
  double X0 = 0, X1 = 1, Y0 = 0, Y1 = 1;  // the plot's ranges
  static constexpr double Wide = 600;     // page units of the plot
  static constexpr double High = 300;
};

// Angles in (-180, 180] moved by 360 where they lie before the widest gap
// between them, so an arc that crosses 180 stays whole.
void Unwrap(std::vector<double> *Angles) {
  std::vector<double> Sorted(*Angles);
  std::sort(Sorted.begin(), Sorted.end());
  if (Sorted.size() < 2) return;
  double Start = Sorted.front();
  double Widest = Sorted.front() + 360 - Sorted.back();
  for (std::size_t i = 1; i < Sorted.size(); i++)
    if (Sorted[i] - Sorted[i - 1] > Widest) {
      Widest = Sorted[i] - Sorted[i - 1];
      Start = Sorted[i];
    }
  for (double &A : *Angles)
    if (A < Start) A += 360;
}

// The range of Values with a margin of 5 % of its span (of Least when the
// span is shorter).
void Ranged(const std::vector<double> &Values, double Least, double *From,
            double *To) {
  const auto [Low, High] = std::minmax_element(Values.begin(), Values.end());
  const double Span = std::max(*High - *Low, Least);
  const double Middle = (*High + *Low) / 2;
  *From = Middle - Span * 0.55;
  *To = Middle + Span * 0.55;
}

// A sphere: each point's azimuth about z from x, and its elevation from
// the x-y plane, about the centre. A cylinder: its angle about the axis
// from U (Point3_Basis of the axis), and its position along the axis from
// the axis point.
T_Map Map_Of(const double *Xyz, std::size_t N, const arcfit_space_result &Fit,
             T_Point3 *U) {
  const T_Space_Shape Shape = Shape_Of(Fit);
  const Space_Kind Kind = Kind_Of(Fit.shape);
  T_Point3 W{};
  if (Kind == Space_Kind::Cylinder) Point3_Basis(Shape.Direction, U, &W);
  T_Map M;
  for (std::size_t i = 0; i < N; i++) {
    const T_Point3 P = Point_At(Xyz, i);
    const T_Point3 D = Point3_Sub(P, Shape.Centre);
    if (Kind == Space_Kind::Sphere) {
      M.X.push_back(std::atan2(D.Y, D.X) * Degrees);
      M.Y.push_back(std::atan2(D.Z, std::hypot(D.X, D.Y)) * Degrees);
    } else {
      M.X.push_back(std::atan2(Point3_Dot(D, W), Point3_Dot(D, *U)) * Degrees);
      M.Y.push_back(Point3_Dot(D, Shape.Direction));
    }
    M.E.push_back(Space_Deviation(Kind, Shape, P));
  }
  Unwrap(&M.X);
  if (N == 0) return M;
  Ranged(M.X, 2, &M.X0, &M.X1);
  if (Kind == Space_Kind::Cylinder) {
    Ranged(M.Y, 1e-9 * Fit.radius, &M.Y0, &M.Y1);
    return M;
  }
  // Nothing lies beyond the poles.
  Ranged(M.Y, 2, &M.Y0, &M.Y1);
  M.Y0 = std::max(M.Y0, -90.0);
  M.Y1 = std::min(M.Y1, 90.0);
  return M;
}

double Map_X(const View &V, const T_Map &M, double X) {
  return V.Px((X - M.X0) / (M.X1 - M.X0) * T_Map::Wide);
}

double Map_Y(const View &V, const T_Map &M, double Y) {
  return V.Py((Y - M.Y0) / (M.Y1 - M.Y0) * T_Map::High);
}

// A step between angles' ticks: a divisor of 90 degrees giving a handful.
double Angle_Tick(double Span) {
  for (const double Step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 45.0})
    if (Step * 6 >= Span) return Step;
  return Span < 6 ? Tick(Span) : 90.0;
}

// An angle's label, in (-180, 180].
std::string Angle_Label(double Degrees_Unwrapped, double Step) {
  double A = std::remainder(Degrees_Unwrapped, 360.0);
  if (A == -180) A = 180;
  return Label(A, Step);
}

// The page of a map: the plot of T_Map's size, its y labels' room left of
// it, the side column right of it.
View Map_View(const std::vector<std::string> &Y_Labels) {
  View V{};
  V.MaxX = T_Map::Wide;
  V.MaxY = T_Map::High;
  V.Scale = 1;
  double Widest = 0;
  for (const std::string &L : Y_Labels)
    Widest = std::max(Widest, Label_Width(L));
  V.Left = std::max(View::Margin, Widest + 16);
  V.Width = T_Map::Wide + V.Left + View::Margin + View::Side;
  V.Height = T_Map::High + 2 * View::Margin + 20;
  return V;
}

// The box of the plot, its ticks and labels, and the axes' names.
std::string Map_Axes(const View &V, const T_Map &M, double X_Step,
                     const std::vector<double> &Y_Ticks,
                     const std::vector<std::string> &Y_Labels,
                     const std::string &X_Name, const std::string &Y_Name) {
  const double Bottom = V.Py(0);
  const double Left = V.Px(0);
  std::string S = "<rect" + At("x", Left) + At("y", V.Py(T_Map::High)) +
                  At("width", T_Map::Wide) + At("height", T_Map::High) +
                  " fill=\"#fafafa\" stroke=\"#444\"/>\n<g fill=\"#444\">\n";
  for (const double X : Ticks(M.X0, M.X1, X_Step)) {
    const double Px = Map_X(V, M, X);
    S += "<line stroke=\"#444\"" + Ends(Px, Bottom, Px, Bottom + 5) + "/>" +
         Text(Px, Bottom + 18, " text-anchor=\"middle\"",
              Angle_Label(X, X_Step));
  }
  for (std::size_t i = 0; i < Y_Ticks.size(); i++) {
    const double Py = Map_Y(V, M, Y_Ticks[i]);
    S += "<line stroke=\"#444\"" + Ends(Left - 5, Py, Left, Py) + "/>" +
         Text(Left - 8, Py + 4, " text-anchor=\"end\"", Y_Labels[i]);
  }
  S += Text(V.Px(T_Map::Wide), Bottom + 34, " text-anchor=\"end\"", X_Name);
  S += Text(Left, V.Py(T_Map::High) - 8, "", Y_Name);
  return S + "</g>\n";
}

// The colour of a deviation T of the largest (-1 to 1): grey at 0, to red
// outside and to blue inside.
std::string Deviation_Colour(double T) {
  const double Neutral[3] = {235, 235, 235};
  const double Outside[3] = {178, 24, 43};
  const double Inside[3] = {33, 102, 172};
  const double *End = T > 0 ? Outside : Inside;
  const double A = std::min(1.0, std::fabs(T));
  int C[3];
  for (int k = 0; k < 3; k++)
    C[k] =
        static_cast<int>(std::lround(Neutral[k] + A * (End[k] - Neutral[k])));
  char Text[16];
  (void)std::snprintf(Text, sizeof Text, "#%02x%02x%02x", C[0], C[1], C[2]);
  return Text;
}

// Each point a dot coloured by its deviation over Largest, the largest
// drawn last so that they show; rings at the smallest and the largest.
std::string Map_Dots(const View &V, const T_Map &M, double Largest,
                     std::size_t Low, std::size_t High) {
  std::vector<std::size_t> Order(M.E.size());
  for (std::size_t i = 0; i < Order.size(); i++) Order[i] = i;
  std::stable_sort(Order.begin(), Order.end(),
                   [&M](std::size_t a, std::size_t b) {
                     return std::fabs(M.E[a]) < std::fabs(M.E[b]);
                   });
  std::string S =
      "<g class=\"deviations\" stroke=\"#666\" stroke-width=\"0.3\">\n";
  for (const std::size_t i : Order)
    S += "<circle" + At("cx", Map_X(V, M, M.X[i])) +
         At("cy", Map_Y(V, M, M.Y[i])) + " r=\"3\" fill=\"" +
         Deviation_Colour(Largest > 0 ? M.E[i] / Largest : 0) + "\"/>\n";
  S += "</g>\n";
  if (M.E.empty()) return S;
  for (const auto &[i, Colour] :
       {std::make_pair(Low, "#1f3fb4"), std::make_pair(High, "#b41f1f")})
    S += "<circle" + At("cx", Map_X(V, M, M.X[i])) +
         At("cy", Map_Y(V, M, M.Y[i])) + " r=\"6.5\" fill=\"none\" stroke=\"" +
         Colour + "\" stroke-width=\"1.5\"/>\n";
  return S;
}

// The colour scale in the side column from Top: a bar from -Largest to
// +Largest, its ends and middle labelled, and the smallest and the largest
// deviation with their rings' colours.
std::string Colour_Scale(const View &V, double Largest, bool Shown, double Min,
                         double Max, const std::string &Unit, const char *Noun,
                         double Top) {
  const double X = Side_X(V);
  std::string S = "<rect" + At("x", X) + At("y", Top) + At("width", 280) +
                  At("height", 116) + " fill=\"#fafafa\" stroke=\"#ccc\"/>\n";
  S += Text(X + 8, Top + 16, " font-weight=\"bold\"",
            Shown ? std::string("deviation, by colour")
                  : std::string("deviations: within rounding"));
  constexpr int Steps = 21;
  for (int k = 0; k < Steps; k++) {
    const double T = 2.0 * k / (Steps - 1) - 1;
    S += "<rect" + At("x", X + 20 + 12.0 * k) + At("y", Top + 26) +
         At("width", 12) + At("height", 14) + " fill=\"" + Deviation_Colour(T) +
         "\"/>\n";
  }
  const double Shown_Largest = Shown ? Largest : 0.0;
  S += Text(X + 20, Top + 56, " text-anchor=\"start\"",
            Value_Text(-Shown_Largest) + Unit);
  S += Text(X + 146, Top + 56, " text-anchor=\"middle\"", "0");
  S += Text(X + 272, Top + 56, " text-anchor=\"end\"",
            Value_Text(Shown_Largest) + Unit);
  S += Text(X + 8, Top + 80, " fill=\"#1f3fb4\"",
            "\u25cb min " + Value_Text(Min) + Unit);
  S += Text(X + 8, Top + 96, " fill=\"#b41f1f\"",
            "\u25cb max " + Value_Text(Max) + Unit);
  return S + Text(X + 8, Top + 110, " fill=\"#555\"",
                  "red outside the " + std::string(Noun) + ", blue inside");
}

// The ticks of the map's y axis and their labels: degrees of elevation,
// or lengths along the axis.
std::vector<double> Y_Ticks(const T_Map &M, bool Angles, double *Step) {
  *Step = Angles ? Angle_Tick(M.Y1 - M.Y0) : Tick(M.Y1 - M.Y0);
  return Ticks(M.Y0, M.Y1, *Step);
}

// A sphere's or a cylinder's deviations over two coordinates, coloured,
// with the colour scale, the results and the legend beside them.
std::string Deviation_Map(const double *Xyz, std::size_t N,
                          const arcfit_space_result &Fit,
                          const std::string &Title, const std::string &Units) {
  const bool Sphere = Fit.shape == ARCFIT_SHAPE_SPHERE;
  T_Point3 U{};
  const T_Map M = Map_Of(Xyz, N, Fit, &U);
  double Y_Step = 1;
  const std::vector<double> Y_Values = Y_Ticks(M, Sphere, &Y_Step);
  std::vector<std::string> Y_Labels;
  Y_Labels.reserve(Y_Values.size());
  for (const double Y : Y_Values) Y_Labels.push_back(Label(Y, Y_Step));
  View V = Map_View(Y_Labels);
  const std::string Unit = Units.empty() ? "" : " " + Units;
  const T_Items Lines = Space_Lines(Fit, N, Unit);
  const double Legend_Top = 176 + Box_Height(Lines) + 24;
  T_Items Items;
  if (Sphere) {
    Items = {{"#555555", "azimuth: about z from x, about the centre"},
             {"#555555", "elevation: from the x-y plane"}};
  } else {
    Items = {{"#555555", "angle: about the axis from u " + Unit_Text(U)},
             {"#555555", "along: the axis, from the axis point"}};
  }
  Items.emplace_back("#555555", "● each point, coloured by deviation");
  if (Fit.ambiguous != 0)
    Items.emplace_back("#9467bd", std::string("another ") + Noun_Of(Fit.shape) +
                                      " fits as well");
  V.Height = std::max(V.Height,
                      Legend_Top + 16 * static_cast<double>(Items.size()) + 20);
  const auto [Low, High] = Extremes(M.E);
  const double Largest =
      M.E.empty() ? 0.0 : std::max(std::fabs(M.E[Low]), std::fabs(M.E[High]));
  // Deviations within the rounding of the radius would only show it.
  const bool Shown =
      Largest > 1e-13 * std::fabs(Fit.radius) && std::isfinite(Largest);
  std::string S = Header(V, Title);
  S += Map_Axes(V, M, Angle_Tick(M.X1 - M.X0), Y_Values, Y_Labels,
                Sphere ? "azimuth, degrees" : "angle about the axis, degrees",
                Sphere ? "elevation, degrees"
                       : "along the axis" + (Unit.empty() ? "" : "," + Unit));
  S += Map_Dots(V, M, Shown ? Largest : 0.0, Low, High);
  S += Colour_Scale(V, Largest, Shown, Fit.min, Fit.max, Unit,
                    Noun_Of(Fit.shape), 40);
  S += Box(V, Lines, 176);
  return S + Rows(V, Items, Legend_Top, Title) + "</svg>\n";
}

}  // namespace

std::string Svg_Space(const double *Xyz, std::size_t N,
                      const arcfit_space_result &Fit, const std::string &Title,
                      const std::string &Units) {
  const std::string Escaped = Escape(Units);
  if (Fit.shape == ARCFIT_SHAPE_CIRCLE3)
    return Circle_In_Its_Plane(Xyz, N, Fit, Title, Escaped);
  return Deviation_Map(Xyz, N, Fit, Title, Escaped);
}
