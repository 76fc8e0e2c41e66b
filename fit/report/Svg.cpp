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

// The data's box on the page: x grows to the right, y upwards.
struct View {
  double MinX, MaxX, MinY, MaxY;  // the data box with a margin of its own
  double Scale;                   // page units a data unit
  double Width, Height;           // of the page
  double Step;                    // between ticks, in data units
  double Px(double x) const { return Margin + (x - MinX) * Scale; }
  double Py(double y) const { return Margin + (MaxY - y) * Scale; }
  static constexpr double Margin = 60;
};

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
  V.Width = (V.MaxX - V.MinX) * V.Scale + 2 * View::Margin;
  V.Height = (V.MaxY - V.MinY) * V.Scale + 2 * View::Margin + 60;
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
  for (double x : Ticks(V.MinX, V.MaxX, V.Step))
    S += "<line stroke=\"#444\"" + Ends(V.Px(x), Bottom, V.Px(x), Bottom + 5) +
         "/>" +
         Text(V.Px(x), Bottom + 18, " text-anchor=\"middle\"", Text_Rounded(x));
  for (double y : Ticks(V.MinY, V.MaxY, V.Step))
    S += "<line stroke=\"#444\"" + Ends(Left - 5, V.Py(y), Left, V.Py(y)) +
         "/>" +
         Text(Left - 8, V.Py(y) + 4, " text-anchor=\"end\"", Text_Rounded(y));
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

std::string Rows(const View &V,
                 const std::vector<std::pair<std::string, std::string>> &Items,
                 double Base, const std::string &Title);

// The scale bar under the plot; Base is its height on the page.
std::string Scale_Bar(const View &V, double Base) {
  const double Bar = V.Step * V.Scale;
  return "<g stroke=\"#000\" stroke-width=\"2\"><line" +
         Ends(View::Margin, Base, View::Margin + Bar, Base) + "/></g>\n" +
         Text(View::Margin + Bar + 8, Base + 4, "",
              Text_Rounded(V.Step) + " units");
}

// Scale bar and legend under the plot, and the title above it.
std::string Legend(const View &V, const T_Fit &Fit, double Radius,
                   const std::string &Title) {
  const double Base = V.Height - 22;
  std::string S = Scale_Bar(V, Base);
  std::vector<std::pair<std::string, std::string>> Items = {
      {"#d62728", "\u25cf points"},
      {"#1f77b4", "+ centre, and the circle of radius " + Text_Shortest(Radius)},
      {"#2ca02c", "- - estimates from the seed"}};
  if (Fit.Has_Other) Items.emplace_back("#9467bd", "+ the other candidate");
  return S + Rows(V, Items, Base, Title);
}

// The legend's rows (colour, text) up to the row at Base, and the title.
std::string Rows(const View &V,
                 const std::vector<std::pair<std::string, std::string>> &Items,
                 double Base, const std::string &Title) {
  std::string S;
  double Row = Base + 4;
  for (const auto &Item : Items) {
    S += Text(V.Width - View::Margin,
              Row - 4 - 16 * static_cast<double>(Items.size() - 1),
              " text-anchor=\"end\" fill=\"" + Item.first + "\"",
              Escape(Item.second));
    Row += 16;
  }
  return S + "<text" + At("x", View::Margin) + " y=\"20\">" + Escape(Title) +
         "</text>\n";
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

std::vector<std::pair<std::string, std::string>> Consensus_Items(
    const std::vector<T_Consensus> &Circles, std::size_t Rejected,
    double Radius) {
  std::vector<std::pair<std::string, std::string>> Items;
  for (std::size_t k = 0; k < Circles.size(); k++)
    Items.emplace_back(
        Colour_Of(k),
        "\u25cf + " +
            (Circles.size() > 1 ? "circle " + std::to_string(k + 1) + ": "
                                : std::string()) +
            "its " + std::to_string(Circles[k].Inliers.size()) +
            " points, centre and circle of radius " + Text_Shortest(Radius));
  Items.emplace_back("#888888", "\u00d7 " + std::to_string(Rejected) +
                                    (Circles.size() > 1 ? " points of no circle"
                                                        : " rejected points"));
  return Items;
}

}  // namespace

std::string Svg_Consensus(const std::vector<T_Point> &Points,
                          const std::vector<T_Consensus> &Circles,
                          double Radius, const std::string &Title) {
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
  }
  const double Base = V.Height - 22;
  return S + Scale_Bar(V, Base) +
         Rows(V, Consensus_Items(Circles, Rejected, Radius), Base, Title) +
         "</svg>\n";
}

std::string Svg_Picture(const std::vector<T_Point> &Points, const T_Fit &Fit,
                        double Radius, const std::string &Title) {
  const double R = std::fabs(Radius);
  const View V = Frame(Points, Fit, R);
  std::string S = Header(V, Title) + Axes(V) +
                  Fitted(V, Points, Fit.Best.Centre, R) +
                  Path(V, Fit.Best, "#2ca02c");
  if (Fit.Has_Other)
    S += Path(V, Fit.Other, "#9467bd") + Cross(V, Fit.Other.Centre, "#9467bd");
  S += Cross(V, Fit.Best.Centre, "#1f77b4");
  return S + Legend(V, Fit, Radius, Title) + "</svg>\n";
}
