/*
 * Joins what the build compiled in with what the processor reports, then picks the widest twin
 * that passes both.
 */
#include "text/vectors.h"

#include "text/simd.h"

bool canUse(Vectors vectors) {
  switch (vectors) {
    case Vectors::Plain:
      return true;
    case Vectors::Sse2:
#if defined(VORKA_HAVE_SSE2) && !defined(VORKA_NO_SIMD)
      return true;
#else
      return false;
#endif
    case Vectors::Avx2:
#if defined(VORKA_HAVE_AVX2) && !defined(VORKA_NO_SIMD)
      __builtin_cpu_init();
      // AVX2 alone is not enough: a processor lacking popcnt, bmi or bmi2 gets false, and
      // bestVectors then tries Sse2.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
      return false;
#endif
  }
  return false;
}

Vectors bestVectors() {
  if (canUse(Vectors::Avx2)) return Vectors::Avx2;
  if (canUse(Vectors::Sse2)) return Vectors::Sse2;
  return Vectors::Plain;
}
