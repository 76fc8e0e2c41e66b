#include "fit/report/Svg.h"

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
View Frame(const std::vector<T_Point> &Points, const T_Fit &Fit, double R) {
  const T_Point C = Fit.Best.Centre;
  View V{};
  V.MinX = C.X - R;
  V.MaxX = C.X + R;
  V.MinY = C.Y - R;
  V.MaxY = C.Y + R;
  for (T_Point P : Points) Include(&V, P);
  for (T_Point P : Fit.Best.Path) Include(&V, P);
  if (Fit.Has_Other)
    for (T_Point P : Fit.Other.Path) Include(&V, P);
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
  S += Text(V.Plot_Right(), Bottom + 34, " text-anchor=\"end\"",
            Offset ? "x \u2212 " + Label(V.Origin.X, V.Step) + ", y \u2212 " +
                         Label(V.Origin.Y, V.Step)
                   : std::string("x, y"));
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
std::string Path(const View &V, const T_Candidate &K,
                 const std::string &Colour) {
  std::string Line = "<polyline fill=\"none\" stroke=\"" + Colour +
                     "\" stroke-dasharray=\"4 3\" points=\"";
  std::string Dots;
  if (!K.Path.empty() && Finite(K.Path.front()))
    Dots += Circle(V, K.Path.front(), " r=\"4.5\" fill=\"none\" stroke=\"" +
                                          Colour + "\" stroke-width=\"1.5\"");
  for (T_Point P : K.Path) {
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
std::string Legend(const View &V, const T_Fit &Fit, double Radius,
                   const std::string &Units, double Top,
                   const std::string &Title) {
  std::string S = Scale_Bar(V, V.Py(V.MinY) + 56, Units);
  T_Items Items = {
      {"#d62728", "\u25cf points"},
      {"#1f77b4", "+ centre, and the circle of radius " + Text_Shortest(Radius)},
      {"#2ca02c", "\u25cb seed, - - its estimates"}};
  if (Fit.Has_Other) Items.emplace_back("#9467bd", "+ the other candidate");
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

// The polar deviation plot: the nominal circle, and each point at its
// angle about the centre at radius Nominal + Factor * deviation on the
// nominal's scale, Factor a round magnification that makes the largest
// |deviation| fill between half the band and the band; the zone from min
// to max dashed, both marked. Deviations within the rounding of the
// radius are drawn unmagnified: they would only show that rounding.
std::string Polar(const View &V, const std::vector<T_Point> &Points,
                  const T_Fit &Fit, double R, const std::string &Units,
                  double Top) {
  constexpr double Nominal = 90;
  constexpr double Band = 40;
  const T_Point C = Fit.Best.Centre;
  const double X0 = Side_X(V) + 140;
  const double Y0 = Top + 160;
  std::vector<double> E(Points.size());
  std::size_t Low = 0;
  std::size_t High = 0;
  for (std::size_t i = 0; i < Points.size(); i++) {
    E[i] = Statistics_Deviation(Points[i], C, R);
    if (E[i] < E[Low]) Low = i;
    if (E[i] > E[High]) High = i;
  }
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
  const bool Round = Fit.Statistics.Coverage_Degrees > 330;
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

// The results of the fit, a line each, in a box from Top.
std::string Results_Box(const View &V, const T_Fit &Fit, double R,
                        std::size_t Count, const std::string &Units,
                        double Top) {
  const std::string U = Units.empty() ? "" : " " + Units;
  const T_Statistics &St = Fit.Statistics;
  const T_Items Lines = {
      {"centre x", Text_Shortest(Fit.Best.Centre.X) + U},
      {"centre y", Text_Shortest(Fit.Best.Centre.Y) + U},
      {"radius", Text_Shortest(R) + U},
      {"points", std::to_string(Count)},
      {"RMS", Value_Text(St.Rms) + U},
      {"min", Value_Text(St.Min) + U},
      {"max", Value_Text(St.Max) + U},
      {"peak-to-valley", Value_Text(St.Peak_To_Valley) + U},
      {"coverage", Text_Rounded(St.Coverage_Degrees) + " degrees"}};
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

// Which circle each point belongs to; Circles.size() for none.
std::vector<std::size_t> Owners(std::size_t Count,
                                const std::vector<T_Consensus> &Circles) {
  std::vector<std::size_t> Owner(Count, Circles.size());
  for (std::size_t k = 0; k < Circles.size(); k++)
    for (std::size_t i : Circles[k].Inliers) Owner[i] = k;
  return Owner;
}

View Consensus_View(const std::vector<T_Point> &Points,
                    const std::vector<T_Consensus> &Circles, double R) {
  View V{};
  V.MinX = V.MinY = std::numeric_limits<double>::infinity();
  V.MaxX = V.MaxY = -std::numeric_limits<double>::infinity();
  for (const T_Consensus &K : Circles) {
    const T_Point C = K.Fit.Best.Centre;
    Include(&V, {C.X - R, C.Y - R});
    Include(&V, {C.X + R, C.Y + R});
  }
  for (T_Point P : Points) Include(&V, P);
  return Framed(V);
}

// The legend lists this many circles; the numbers at the centres name the
// others.
constexpr std::size_t Listed_Circles = 24;

T_Items Consensus_Items(const std::vector<T_Consensus> &Circles,
                        std::size_t Rejected, double Radius) {
  T_Items Items;
  for (std::size_t k = 0; k < std::min(Circles.size(), Listed_Circles); k++)
    Items.emplace_back(
        Colour_Of(k),
        "\u25cf + " +
            (Circles.size() > 1 ? "circle " + std::to_string(k + 1) + ": "
                                : std::string()) +
            "its " + std::to_string(Circles[k].Inliers.size()) +
            " points, centre and circle of radius " + Text_Shortest(Radius));
  if (Circles.size() > Listed_Circles)
    Items.emplace_back("#444444", "and " +
                                      std::to_string(Circles.size() -
                                                     Listed_Circles) +
                                      " more circles, numbered at their centres");
  Items.emplace_back("#888888", "\u00d7 " + std::to_string(Rejected) +
                                    (Circles.size() > 1 ? " points of no circle"
                                                        : " rejected points"));
  return Items;
}

}  // namespace

std::string Svg_Consensus(const std::vector<T_Point> &Points,
                          const std::vector<T_Consensus> &Circles,
                          double Radius, const std::string &Title,
                          const std::string &Units) {
  const double R = std::fabs(Radius);
  const View V = Consensus_View(Points, Circles, R);
  const std::vector<std::size_t> Owner = Owners(Points.size(), Circles);
  std::string S = Header(V, Title) + Axes(V) +
                  "<g fill=\"none\" stroke=\"#888888\" stroke-width=\"1.2\">\n";
  std::size_t Rejected = 0;
  for (std::size_t i = 0; i < Points.size(); i++)
    if (Owner[i] == Circles.size()) {
      S += Rejected_Cross(V, Points[i]);
      Rejected++;
    }
  S += "</g>\n";
  for (std::size_t k = 0; k < Circles.size(); k++) {
    const std::string Colour = Colour_Of(k);
    S += Circle(V, Circles[k].Fit.Best.Centre,
                At("r", R * V.Scale) + " fill=\"none\" stroke=\"" + Colour +
                    "\" stroke-width=\"1.5\"");
    S += "<g fill=\"" + Colour + "\">\n";
    for (std::size_t i : Circles[k].Inliers)
      S += Circle(V, Points[i], " r=\"2.5\"");
    S += "</g>\n" + Cross(V, Circles[k].Fit.Best.Centre, Colour);
    // The colours repeat after a few circles: a number names each.
    if (Circles.size() > 1) {
      const T_Point C = Circles[k].Fit.Best.Centre;
      S += Text(V.Px(C.X) + 8, V.Py(C.Y) - 8,
                " fill=\"" + Colour + "\" font-weight=\"bold\"",
                std::to_string(k + 1));
    }
  }
  return S + Scale_Bar(V, V.Py(V.MinY) + 56, Escape(Units)) +
         Rows(V, Consensus_Items(Circles, Rejected, Radius), 50, Title) +
         "</svg>\n";
}

std::string Svg_Picture(const std::vector<T_Point> &Points, const T_Fit &Fit,
                        double Radius, const std::string &Title,
                        const std::string &Units) {
  const double R = std::fabs(Radius);
  const View V = Frame(Points, Fit, R);
  const std::string U = Escape(Units);
  std::string S = Header(V, Title) + Axes(V) +
                  Fitted(V, Points, Fit.Best.Centre, R);
  if (Fit.Has_Other)
    S += Cross(V, Fit.Other.Centre, "#9467bd") + Path(V, Fit.Other, "#9467bd");
  // The paths over the centres they end at, so the last steps show.
  S += Cross(V, Fit.Best.Centre, "#1f77b4") + Path(V, Fit.Best, "#2ca02c");
  S += Polar(V, Points, Fit, R, U, 40);
  S += Results_Box(V, Fit, R, Points.size(), U, 396);
  return S + Legend(V, Fit, Radius, U, 576, Title) + "</svg>\n";
}
