// What the hot paths ask of the compiler.
#ifndef VORKA_TEXT_COMPILER_H_
#define VORKA_TEXT_COMPILER_H_

// In line at every call, whatever the compiler's size limits say: the small
// routines that fill a directive's lines cost more to call than to run, and
// a compiler that weighs a whole program at link time may otherwise leave
// them out of line once there are many callers.
#define VORKA_ALWAYS_INLINE inline __attribute__((always_inline))

#endif  // VORKA_TEXT_COMPILER_H_
