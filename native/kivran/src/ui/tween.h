// Cubic-Bézier timing curves and the animated value built on them.
#pragma once

namespace ui {

struct Curve {
  double x1, y1, x2, y2;  // inner control points of a curve from (0, 0) to (1, 1)
};
inline constexpr Curve kEase{0.25, 0.1, 0.25, 1.0};
inline constexpr Curve kLetterIn{0.25, 0.0, 0.25, 1.0};
inline constexpr Curve kUnderline{0.19, 1.0, 0.22, 1.0};
inline constexpr Curve kBar{0.42, 0.0, 0.58, 1.0};

// y of the curve where x = p (p in 0 ... 1), found by 40 halvings of the parameter interval.
double curve_at(const Curve& curve, double p);

// A value moving from `from` at `start` + `delay` to `to` over `duration` seconds along a curve.
struct Tween {
  double x1 = kEase.x1, y1 = kEase.y1, x2 = kEase.x2, y2 = kEase.y2;
  double delay = 0.0;
  double duration = 0.0;
  double from = 0.0;
  double start = 0.0;
  double to = 0.0;

  double value_at(double t) const;
  void set_curve(const Curve& curve) {
    x1 = curve.x1;
    y1 = curve.y1;
    x2 = curve.x2;
    y2 = curve.y2;
  }
};

}  // namespace ui
