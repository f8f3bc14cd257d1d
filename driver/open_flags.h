// The flags every file vorka opens is opened with, on every system: bytes
// as they are (O_BINARY, Windows only) and not handed to a child
// (O_CLOEXEC, POSIX only); where a system has no such flag it is 0.
#ifndef VORKA_DRIVER_OPEN_FLAGS_H_
#define VORKA_DRIVER_OPEN_FLAGS_H_

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#endif

#if !defined(O_BINARY)
#define O_BINARY 0
#endif
#if !defined(O_CLOEXEC)
#define O_CLOEXEC 0
#endif

#endif  // VORKA_DRIVER_OPEN_FLAGS_H_
