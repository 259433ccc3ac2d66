// The one place that holds the tuning values: the defaults of the Settings record.
#include "settings.h"

namespace settings {
Settings current() {
  static const Settings defaults{};
  return defaults;
}
}  // namespace settings
