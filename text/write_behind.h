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

// From now on, full buffers of this file sink are written behind: the sink's
// writer (text/sink.h) is one that hands each full buffer to the thread,
// once the thread has finished the buffer before.
void useWriteBehind(Sink& sink);

#endif  // VORKA_TEXT_WRITE_BEHIND_H_
