/*
 * Builds an SVG document as one string, in pixels computed from the data. Svg_Picture first grows
 * a box around the circle, the points and the paths, pads it, and fixes the View that maps data to
 * pixels. Everything drawn in data coordinates goes through that View, so it must be complete
 * before the first element is written. Elements are then appended back to front, since SVG paints
 * later ones over earlier ones: background, axes, circle, points, paths, centres, and last the
 * scale bar, legend and title.
 */
#include "fit/Svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

double D(float Value) { return static_cast<double>(Value); }

// The unsigned cast in the default case keeps bytes of 0x80 and above, so UTF-8 text passes
// through; as a signed char they would compare below 0x20 and vanish. Newlines are dropped, tabs
// kept.
std::string Escape(const std::string &Text) {
  std::string Out;
  for (char c : Text) {
    switch (c) {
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
        // Control bytes are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') Out += c;
    }
  }
  return Out;
}

// For pixel positions, where hundredths are fine enough; Label is for values in data units.
std::string Number(double Value) {
  char Text[32];
  (void)std::snprintf(Text, sizeof Text, "%.2f", Value);
  return Text;
}

std::string Label(double Value) {
  char Text[32];
  (void)std::snprintf(Text, sizeof Text, "%g", Value);
  return Text;
}

// A step of 1, 2 or 5 times a power of ten giving a handful of ticks.
double Tick(double Span) {
  // Aims at six intervals and rounds the step up, so the longer side gets at most seven ticks. A
  // span of 11 gives Raw 1.83 and Power 1; 1 is too small, so the step is 2.
  const double Raw = Span / 6;
  const double Power = std::pow(10.0, std::floor(std::log10(Raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * Power >= Raw) return m * Power;
  // Reached when Raw lies above 5 * Power: a span of 48 gives Raw 8 and a step of 10.
  return 10 * Power;
}

// One Scale serves both axes, which keeps the circle round. Py subtracts from Y0 because y grows
// downwards in SVG but upwards in the data.
struct View {
  double X0, Y0, Scale;  // data (X0, Y0) is the top left corner
  double Width, Height;
  double Px(double x) const { return Margin + (x - X0) * Scale; }
  double Py(double y) const { return Margin + (Y0 - y) * Scale; }
  static constexpr double Margin = 60;
};

}  // namespace

std::string Svg_Picture(const std::vector<T_Point2D> &Points, const T_Fit &Fit,
                        float Radius, const std::string &Title) {
  const T_Point2D C = Fit.Best.Centre;
  // A negative radius draws the same circle; the legend prints the value as given.
  const double R = std::fabs(D(Radius));
  // The box holds the points, the circle, both candidates and the paths.
  double MinX = D(C.X) - R, MaxX = D(C.X) + R;
  double MinY = D(C.Y) - R, MaxY = D(C.Y) + R;
  auto Include = [&](T_Point2D P) {
    // One infinite estimate would stretch the box without limit, so such points do not count
    // towards it.
    if (!std::isfinite(P.X) || !std::isfinite(P.Y)) return;
    MinX = std::min(MinX, D(P.X));
    MaxX = std::max(MaxX, D(P.X));
    MinY = std::min(MinY, D(P.Y));
    MaxY = std::max(MaxY, D(P.Y));
  };
  for (T_Point2D P : Points) Include(P);
  for (T_Point2D P : Fit.Best.Path) Include(P);
  if (Fit.Has_Other)
    for (T_Point2D P : Fit.Other.Path) Include(P);
  double Span = std::max(MaxX - MinX, MaxY - MinY);
  // The negated test also catches NaN. With radius 0 and everything at one spot, Span becomes 1
  // and the padding alone makes a box 0.1 wide, so the scale below does not divide by zero.
  if (!(Span > 0) || !std::isfinite(Span)) Span = 1;
  const double Pad = Span * 0.05;
  MinX -= Pad;
  MaxX += Pad;
  MinY -= Pad;
  MaxY += Pad;
  View V{};
  // The longer padded side takes 600 pixels. For a circle of radius 5 alone the box is 10 wide, 11
  // with padding, and the scale is about 54.5 pixels a unit.
  V.Scale = 600 / std::max(MaxX - MinX, MaxY - MinY);
  V.X0 = MinX;
  V.Y0 = MaxY;
  V.Width = (MaxX - MinX) * V.Scale + 2 * View::Margin;
  // The extra 60 pixels make room below the axis labels for the scale bar and legend.
  V.Height = (MaxY - MinY) * V.Scale + 2 * View::Margin + 60;

  std::string S;
  S += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  S += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(V.Width) +
       "\" height=\"" + Number(V.Height) + "\" viewBox=\"0 0 " +
       Number(V.Width) + " " + Number(V.Height) +
       "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  S += "<title>" + Escape(Title) + "</title>\n";
  S += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  // Axes along the lower and left edges, with ticks and labels.
  const double Step = Tick(std::max(MaxX - MinX, MaxY - MinY));
  const double Bottom = V.Py(MinY);
  const double Left = V.Px(MinX);
  S += "<g stroke=\"#444\" stroke-width=\"1\">\n";
  S += "<line x1=\"" + Number(Left) + "\" y1=\"" + Number(Bottom) + "\" x2=\"" +
       Number(V.Px(MaxX)) + "\" y2=\"" + Number(Bottom) + "\"/>\n";
  S += "<line x1=\"" + Number(Left) + "\" y1=\"" + Number(Bottom) + "\" x2=\"" +
       Number(Left) + "\" y2=\"" + Number(V.Py(MaxY)) + "\"/>\n";
  S += "</g>\n<g fill=\"#444\">\n";
  // Counted, not accumulated: far from the origin x + Step can equal x.
  const double FirstX = std::ceil(MinX / Step);
  const double FirstY = std::ceil(MinY / Step);
  // Far from the origin FirstX + i can also stay the same number, and the limit of 20 then ends
  // the loop. For MinX -5.5 and Step 2, FirstX is -2 and the ticks are -4, -2, 0, 2 and 4.
  for (int i = 0; i < 20 && (FirstX + i) * Step <= MaxX; i++) {
    const double x = (FirstX + i) * Step;
    const double Value = FirstX + i == 0 ? 0.0 : x;
    S += "<line stroke=\"#444\" x1=\"" + Number(V.Px(x)) + "\" y1=\"" +
         Number(Bottom) + "\" x2=\"" + Number(V.Px(x)) + "\" y2=\"" +
         Number(Bottom + 5) + "\"/>";
    S += "<text x=\"" + Number(V.Px(x)) + "\" y=\"" + Number(Bottom + 18) +
         "\" text-anchor=\"middle\">" + Label(Value) + "</text>\n";
  }
  for (int i = 0; i < 20 && (FirstY + i) * Step <= MaxY; i++) {
    const double y = (FirstY + i) * Step;
    const double Value = FirstY + i == 0 ? 0.0 : y;
    S += "<line stroke=\"#444\" x1=\"" + Number(Left - 5) + "\" y1=\"" +
         Number(V.Py(y)) + "\" x2=\"" + Number(Left) + "\" y2=\"" +
         Number(V.Py(y)) + "\"/>";
    // Text is placed by its baseline, so 4 pixels down centres the label on its tick.
    S += "<text x=\"" + Number(Left - 8) + "\" y=\"" + Number(V.Py(y) + 4) +
         "\" text-anchor=\"end\">" + Label(Value) + "</text>\n";
  }
  S += "</g>\n";

  // The fitted circle and the points.
  S += "<circle cx=\"" + Number(V.Px(D(C.X))) + "\" cy=\"" +
       Number(V.Py(D(C.Y))) + "\" r=\"" + Number(R * V.Scale) +
       "\" fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"1.5\"/>\n";
  S += "<g fill=\"#d62728\">\n";
  for (T_Point2D P : Points)
    S += "<circle cx=\"" + Number(V.Px(D(P.X))) + "\" cy=\"" +
         Number(V.Py(D(P.Y))) + "\" r=\"2.5\"/>\n";
  S += "</g>\n";

  // Paths of the estimates, from each seed to its centre.
  auto Path = [&](const T_Candidate &K, const char *Colour) {
    S += "<polyline fill=\"none\" stroke=\"";
    S += Colour;
    S += "\" stroke-dasharray=\"4 3\" points=\"";
    // Estimates that are not finite are left out here and in the dots below, so the line joins
    // their neighbours directly.
    for (T_Point2D P : K.Path)
      if (std::isfinite(P.X) && std::isfinite(P.Y))
        S += Number(V.Px(D(P.X))) + "," + Number(V.Py(D(P.Y))) + " ";
    S += "\"/>\n";
    for (T_Point2D P : K.Path)
      if (std::isfinite(P.X) && std::isfinite(P.Y))
        S += "<circle cx=\"" + Number(V.Px(D(P.X))) + "\" cy=\"" +
             Number(V.Py(D(P.Y))) + "\" r=\"1.5\" fill=\"" + Colour + "\"/>\n";
  };
  // Two strokes of 12 pixels crossing at P, the same size at any scale.
  auto Cross = [&](T_Point2D P, const char *Colour) {
    const double x = V.Px(D(P.X)), y = V.Py(D(P.Y));
    S += "<path stroke=\"";
    S += Colour;
    S += "\" stroke-width=\"2\" d=\"M" + Number(x - 6) + " " + Number(y) +
         " H" + Number(x + 6) + " M" + Number(x) + " " + Number(y - 6) + " V" +
         Number(y + 6) + "\"/>\n";
  };
  Path(Fit.Best, "#2ca02c");
  if (Fit.Has_Other) {
    Path(Fit.Other, "#9467bd");
    Cross(Fit.Other.Centre, "#9467bd");
  }
  // Drawn after the paths so that the chosen centre stays visible where they end on it.
  Cross(C, "#1f77b4");

  // Scale bar and legend under the plot.
  const double Bar = Step * V.Scale;
  // The bar is one tick step long, so its label is the step itself; at 54.5 pixels a unit, a step
  // of 2 gives 109 pixels.
  const double Base = V.Height - 22;
  S += "<g stroke=\"#000\" stroke-width=\"2\"><line x1=\"" +
       Number(View::Margin) + "\" y1=\"" + Number(Base) + "\" x2=\"" +
       Number(View::Margin + Bar) + "\" y2=\"" + Number(Base) + "\"/></g>\n";
  S += "<text x=\"" + Number(View::Margin + Bar + 8) + "\" y=\"" +
       Number(Base + 4) + "\">" + Label(Step) + " units</text>\n";
  std::vector<std::pair<const char *, std::string>> Legend = {
      {"#d62728", "\u25cf points"},
      {"#1f77b4", "+ centre, and the circle of radius " + Fit_Shortest(Radius)},
      {"#2ca02c", "- - estimates from the seed"}};
  if (Fit.Has_Other) Legend.push_back({"#9467bd", "+ the other candidate"});
  double Row = Base + 4;
  for (const auto &Item : Legend) {
    // The rows are stacked upwards from the scale bar: the last entry sits at Base, and with three
    // entries the first is 32 pixels above it. A fourth entry moves the others up and leaves the
    // last in place.
    S += "<text x=\"" + Number(V.Width - View::Margin) + "\" y=\"" +
         Number(Row - 4 - 16 * static_cast<double>(Legend.size() - 1)) +
         "\" text-anchor=\"end\" fill=\"" + Item.first + "\">" +
         Escape(Item.second) + "</text>\n";
    Row += 16;
  }
  S += "<text x=\"" + Number(View::Margin) + "\" y=\"20\">" + Escape(Title) +
       "</text>\n";
  S += "</svg>\n";
  return S;
}
