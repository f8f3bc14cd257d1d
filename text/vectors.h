// The vector twins of the byte layer's scans: plain C++ (every processor),
// SSE2 (every x86-64) and AVX2, which a run chooses once, when it starts.
// Every scan that has twins dispatches on the choice in one place, and the
// tests hold each twin a machine can run equal to the plain one.
#ifndef VORKA_TEXT_VECTORS_H_
#define VORKA_TEXT_VECTORS_H_

enum class Vectors { Plain, Sse2, Avx2 };

// Whether this build has the twin and this processor runs it.
bool canUse(Vectors vectors);
// The widest twin this build has and this processor runs (the plain one in
// a build without vectors).
Vectors bestVectors();

#endif  // VORKA_TEXT_VECTORS_H_
