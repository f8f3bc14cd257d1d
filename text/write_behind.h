// Writing a sink's full buffers on a thread of its own, while the run fills
// the next one: the kernel's copy into the page cache then overlaps the work
// of making the text. A sink asks for it (useWriteBehind) and gets the thread
// only once a buffer fills, so a small output never starts one.
//
// The failure rules stay those of a plain sink: the first failed write is
// the last one made, and the sink reports it (failed) at the next hand-over,
// flush or close, before anything more is taken.
#ifndef VORKA_TEXT_WRITE_BEHIND_H_
#define VORKA_TEXT_WRITE_BEHIND_H_

#include "text/sink.h"

// From now on, full buffers of this file sink are written behind.
void useWriteBehind(Sink& sink);

// Hands the sink's bytes to the writer and gives the sink an empty buffer,
// once the writer has finished the buffer before. False when a write failed.
bool handOver(Sink& sink);

// Waits until everything handed over is written. False when a write failed.
bool drainWrites(Sink& sink);

// Stops the writer and gives its buffer back.
void stopWriteBehind(Sink& sink);

#endif  // VORKA_TEXT_WRITE_BEHIND_H_
