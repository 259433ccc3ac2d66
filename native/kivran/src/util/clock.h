// The start-relative clock: seconds since its first reading, as a 64-bit float.
#pragma once

double seconds();
