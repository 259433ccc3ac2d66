// Key steps of the scroll state.
#include "ui/scrub.h"

#include "settings.h"

// The steps are numbered as in Scrub::nudge. Any other value moves nothing.
double nudge_amount(int step) {
  constexpr double kArrow = 0.35;
  constexpr double kPage = kArrow * 3.0;  // 1.0499999999999998, not 1.05
  switch (step) {
    case 0: return 0.7;
    case 1: return -0.7;
    case 2: return kArrow;
    case 3: return -kArrow;
    case 4: return kPage;
    case 5: return -kPage;
    default: return 0.0;
  }
}

// Keys do nothing while disabled. Zeroing the velocity stops a running fling from carrying on
// after the key. With scroll_distance 2, Down moves 0.7.
void Scrub::nudge(int step) {
  if (!enabled) return;
  velocity = 0.0;
  position += nudge_amount(step) * settings::current().scroll_distance;
}
