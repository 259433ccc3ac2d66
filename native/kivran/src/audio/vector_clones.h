// Marks a hot loop for a second, wider-vector build chosen at load time on processors that
// have it (the arithmetic per element is unchanged; only more lanes run at once).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
// For sums whose rounding may change in the last bits (their order is free): these builds may
// also fuse a product and its addition into one multiply-add.
#define SUM_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VECTOR_CLONES
#define SUM_VECTOR_CLONES
#endif
