// Timing-curve evaluation by bisection on the curve parameter.
#include "ui/tween.h"

namespace ui {

// One coordinate of a cubic Bézier at parameter s, with end coordinates 0 and 1 and inner control
// coordinates a and b.
static double bezier(double s, double a, double b) {
  double r = 1.0 - s;
  return 3.0 * r * r * s * a + 3.0 * r * s * s * b + s * s * s;
}

// Bisects for the parameter whose x equals p, which holds while x rises with s. After 40 halvings
// the interval is 2^-40 wide.
double curve_at(const Curve& c, double p) {
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 40; i++) {
    double m = 0.5 * (lo + hi);
    if (p > bezier(m, c.x1, c.x2))
      lo = m;
    else
      hi = m;
  }
  return bezier(0.5 * (lo + hi), c.y1, c.y2);
}

double Tween::value_at(double t) const {
  // A zero or negative duration jumps straight to `to` at start + delay.
  if (duration <= 0.0) return t >= start + delay ? to : from;
  // Example: start 2, delay 1, duration 2 and t 4 give p = 0.5.
  double p = (t - start - delay) / duration;
  if (p <= 0.0) return from;
  if (p >= 1.0) return to;
  return from + (to - from) * curve_at(Curve{x1, y1, x2, y2}, p);
}

}  // namespace ui
