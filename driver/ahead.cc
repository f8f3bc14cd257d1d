#include "driver/ahead.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <pthread.h>
#include <sched.h>
#endif

#include "driver/cores.h"
#include "driver/found_lines.h"
#include "text/memory.h"

namespace {

constexpr uint64_t kNoLimit = ~uint64_t{0};

// [from, to) of the source as the run's reader reads it.
struct Stretch {
  const AheadSource* source;
  uint64_t at;
  uint64_t to;
};

long readStretch(void* context, char* into, size_t room) {
  Stretch& s = *static_cast<Stretch*>(context);
  uint64_t left = s.to - s.at;
  if (room > left) room = static_cast<size_t>(left);
  if (room == 0) return 0;
  long n = s.source->readAt(s.source->context, into, room, s.at);
  if (n > 0) s.at += static_cast<uint64_t>(n);
  return n;
}

// The buffer the run's thread reads a stretch between chunks through: most
// are a few lines, and reading a whole block for each would read the source
// several times over (a line longer than this comes in pieces, as any
// line longer than the buffer does).
constexpr size_t kStretchBlock = size_t{64} << 10;

// What the run's thread does with the stretch it reads itself.
enum class StretchEnd { Reached, InputEnded, Failed };

// Takes the lines of [from, to) through run.reader, as runLines would; `to`
// is where a line begins, or kNoLimit (the rest of the source).
StretchEnd takeStretch(Run& run, LineCount& count, const AheadSource& source, uint64_t from,
                       uint64_t to, LoopEnd& end) {
  Stretch stretch{&source, from, to};
  openReaderOnSource(run.reader, readStretch, &stretch,
                     to == kNoLimit ? kReadBlockSize : kStretchBlock);
  end = takeReaderLines(run, count);
  if (end != LoopEnd::Done || run.reader.failed) return StretchEnd::Failed;
  if (run.reader.atEndMark) {
    // The bytes at `to` are after the mark too.
    if (to != kNoLimit) run.reader.textAfterEndMark = true;
    return StretchEnd::InputEnded;
  }
  return stretch.at == to ? StretchEnd::Reached : StretchEnd::InputEnded;
}

#if !defined(_WIN32)

// Takes the lines of the source from `from` on through run.reader until the
// next one begins at or after `after`, and sets *next to where it begins.
StretchEnd takeStretchFrom(Run& run, LineCount& count, const AheadSource& source, uint64_t from,
                           uint64_t after, uint64_t* next, LoopEnd& end) {
  Stretch stretch{&source, from, kNoLimit};
  LineReader& r = run.reader;
  openReaderOnSource(r, readStretch, &stretch, kStretchBlock);
  for (;;) {
    uint64_t at = stretch.at - (r.end - r.pos);
    if (at >= after) {
      *next = at;
      return StretchEnd::Reached;
    }
    LineTaken taken = takeReaderLine(run, count);
    if (taken != LineTaken::Line) {
      end = loopEndAfter(taken);
      return taken == LineTaken::InputEnded ? StretchEnd::InputEnded : StretchEnd::Failed;
    }
  }
}

// Reads `want` bytes at `offset` unless the source ends first: the count
// read, or -1 when a read failed.
long readFully(const AheadSource& source, char* into, size_t want, uint64_t offset) {
  size_t got = 0;
  while (got < want) {
    long n = source.readAt(source.context, into + got, want - got, offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

// A directive line a helper leaves to the run's thread, split and
// recognised, and where it goes: 32 bytes, as a chunk of directives has
// many. A line too long for the 16-bit fields is noted unrecognised.
struct NotedLine {
  uint32_t start;  // in the chunk's buffer
  // Its size, then plainLabelEnd - kDotAfterBlanks from bit 23, then the
  // directive's code from bit 28 (kOrdinaryLine: not recognised).
  uint32_t sizeKindCode;
  uint32_t textBefore;   // bytes of the chunk's text before it
  uint32_t linesBefore;  // lines of the chunk before it
  // The label split, and the fields as offsets from the line's start.
  uint16_t wordEnd, restBegin;
  uint16_t indent, indentSize, instruction, instructionSize, condition, conditionSize;
};
constexpr size_t kLongestRecognizedNote = 0xFFFF;
static_assert(sizeof(NotedLine) == 32, "a note is 32 bytes");

// What a chunk and its notes may hold, so that each fits those fields.
constexpr size_t kLargestChunk = size_t{4} << 20;
static_assert(kLargestChunk + kLargestChunk / 4 < (size_t{1} << 23), "a line's size fits 23 bits");
static_assert(kDotAfterBlanks + 16 == kNeedsAnalysis && kDefault < 16, "and the rest their bits");

// One chunk of the source, [begin, end) (the last one reaches to the end):
// the lines that begin in it, taken by a helper.
struct Chunk {
  bool readFailed = false;
  bool hasLines = false;  // a line begins in it: all below is then set
  uint64_t base = 0;      // the source's offset of the buffer's first byte
  uint64_t firstLine = 0;
  uint64_t linesEnd = 0;  // where the helper stopped: a line begins there
  // The helper took every line that begins in the chunk (and so stopped
  // where the next chunk's first line begins), or all up to the source's end.
  bool whole = false;
  int64_t lines = 0;  // the lines in [firstLine, linesEnd)
  Sink text;          // those lines but the noted ones, as they go out
  // The notes grow as a chunk needs them, up to mostNotes: a chunk that
  // needs more stops there, and the run's thread reads the rest itself.
  NotedLine* noted = nullptr;
  size_t notedCount = 0;
  size_t notedRoom = 0;
  size_t mostNotes = 0;
  LineReader reader;  // holds the chunk's bytes, which the noted lines point into
  // Every noted line is a directive the helper recognised, so that the run's
  // thread can decide the chunk and leave the making of its lines to a
  // helper.
  bool allRecognized = true;
  // What deciding the chunk gave, in the order of its directives: their
  // label numbers (numbersOf of each), and the operand of the .SWITCH each
  // .CASE that is not misplaced belongs to, as its size (a size_t) followed
  // by its bytes and kVectorBytes zeros. The numbers have room for the most
  // a chunk's notes can need, made once: only the pages used are touched,
  // and a slot never gives them back only to fault them in again.
  Decimal* numbers = nullptr;
  std::string operands;

  // Taken by a helper to be read, Done with that; then Free again, or
  // Decided by the run's thread and Filling while a helper makes its lines,
  // and Free once they are made.
  enum class State { Free, Taken, Done, Decided, Filling };
  State state = State::Free;
  uint64_t index = 0;  // the chunk it holds, or is free to hold
};

bool within(std::string_view line, std::string_view field) {
  return field.empty() ||
         (field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size());
}

uint16_t offsetIn(std::string_view line, std::string_view field) {
  return field.empty() ? 0 : static_cast<uint16_t>(field.data() - line.data());
}

// A line of the chunk, as the helper takes it: copied or noted. False when
// the notes are full, and the chunk stops before the line.
bool takeInChunk(Chunk& c, std::string_view line, size_t labelEnd) {
  if (needsAnalysis(labelEnd)) {
    // Split and recognised as the run's thread would (expandLine), which
    // depends on nothing before the line.
    uint32_t kind = static_cast<uint32_t>(labelEnd - kDotAfterBlanks);
    LineFields f;
    LabelSplit label;
    DirectiveCode code = analyzeLine(line, labelEnd, &label, &f);
    if (code == kOrdinaryLine) {
      // No directive: its label, if it has one, and the rest as it is.
      putLabel(c.text, line, label);
      writeLine(c.text, line.substr(label.restBegin));
      return true;
    }
    if (line.size() > kLongestRecognizedNote || !within(line, f.indent) ||
        !within(line, f.instruction) || !within(line, f.condition))
      code = kOrdinaryLine;
    if (code == kOrdinaryLine) c.allRecognized = false;
    if (c.notedCount == c.notedRoom && c.notedRoom < c.mostNotes) {
      // Where the memory cannot be had, the notes are full: the run's
      // thread reads the rest of the chunk itself.
      size_t room = std::min(2 * c.notedRoom, c.mostNotes);
      if (void* grown = realloc(c.noted, room * sizeof(NotedLine))) {
        c.noted = static_cast<NotedLine*>(grown);
        c.notedRoom = room;
      }
    }
    if (c.notedCount == c.notedRoom) {
      --c.lines;
      c.whole = false;
      c.linesEnd = c.base + static_cast<uint64_t>(line.data() - c.reader.buf);
      return false;
    }
    NotedLine& n = c.noted[c.notedCount++];
    n.start = static_cast<uint32_t>(line.data() - c.reader.buf);
    n.sizeKindCode = static_cast<uint32_t>(line.size()) | kind << 23 | uint32_t{code} << 28;
    n.textBefore = static_cast<uint32_t>(c.text.size);
    n.linesBefore = static_cast<uint32_t>(c.lines - 1);
    if (code != kOrdinaryLine) {
      n.wordEnd = static_cast<uint16_t>(label.wordEnd);
      n.restBegin = static_cast<uint16_t>(label.restBegin);
      n.indent = offsetIn(line, f.indent);
      n.indentSize = static_cast<uint16_t>(f.indent.size());
      n.instruction = offsetIn(line, f.instruction);
      n.instructionSize = static_cast<uint16_t>(f.instruction.size());
      n.condition = offsetIn(line, f.condition);
      n.conditionSize = static_cast<uint16_t>(f.condition.size());
    }
    return true;
  }
  writeLabelledLine(c.text, line, labelEnd);
  return true;
}

// Takes the lines of the chunk's reader until one that is not whole, the
// end, a ^Z or full notes: the helper's part of the line loop.
void takeChunkLines(Chunk& c) {
  LineReader& r = c.reader;
  for (;;) {
    FoundLines lines = foundLines(r);
    bool goOn = true;
    copyFoundLines(
        lines, c.text, true, [&] { ++c.lines; },
        [&](std::string_view line, size_t labelEnd) {
          return goOn = takeInChunk(c, line, labelEnd);
        });
    if (!goOn) return;
    putBack(r, lines);
    size_t at = r.pos;
    std::string_view line = readLine(r);
    if (!line.data() || line.empty() || line.back() != '\n') {
      // The end, or a line for the run's thread: cut by a ^Z, or the last
      // one without a line feed.
      c.linesEnd = c.base + at;
      if (at < r.end) c.whole = false;
      return;
    }
    ++c.lines;
    if (!takeInChunk(c, line, plainLabelEnd(line))) return;
  }
}

// The end of chunk `index` of `count`, each of `size` bytes.
uint64_t chunkEnd(uint64_t index, uint64_t count, size_t size) {
  return index + 1 == count ? kNoLimit : (index + 1) * size;
}

// Reads chunk `index` of `size` bytes, with `tail` bytes more for its last
// line, and takes its lines; or, when `skip`, knows it has none to take.
void fillChunk(Chunk& c, const AheadSource& source, uint64_t index, uint64_t count, size_t size,
               size_t tail, bool skip) {
  c.readFailed = c.hasLines = false;
  c.allRecognized = true;
  c.lines = 0;
  c.notedCount = 0;
  resetSink(c.text);
  if (skip) return;
  uint64_t begin = index * size;
  uint64_t end = chunkEnd(index, count, size);
  // From the byte before, to know whether a line begins at `begin`.
  uint64_t readFrom = begin == 0 ? 0 : begin - 1;
  c.base = readFrom;
  size_t want = static_cast<size_t>(begin - readFrom) + size + tail;
  char* b = c.reader.buf;
  long got = readFully(source, b, want, readFrom);
  if (got < 0) {
    c.readFailed = true;
    return;
  }
  size_t n = static_cast<size_t>(got);
  bool sourceEnds = n < want;
  size_t first = 0;
  if (begin > 0) {
    const void* lf = n > 0 ? memchr(b, '\n', n) : nullptr;
    if (!lf) return;
    first = static_cast<size_t>(static_cast<const char*>(lf) - b) + 1;
  }
  // The chunk's end in the buffer, or past all that was read.
  size_t limit = end - readFrom < n ? static_cast<size_t>(end - readFrom) : n;
  if (first >= limit) return;
  // Its lines end where the line that crosses its end ends: at the first
  // line feed from the chunk's last byte on. When none was read, the lines
  // end at the source's end, or before that line, which the run's thread
  // then reads itself.
  size_t stop;
  const void* lf = limit < n ? memchr(b + limit - 1, '\n', n - (limit - 1)) : nullptr;
  c.whole = true;
  if (lf) {
    stop = static_cast<size_t>(static_cast<const char*>(lf) - b) + 1;
  } else if (sourceEnds) {
    stop = n;
  } else {
    c.whole = false;
    stop = first;
    for (size_t i = limit; i > first; --i) {
      if (b[i - 1] == '\n') {
        stop = i;
        break;
      }
    }
  }
  c.hasLines = true;
  c.firstLine = readFrom + first;
  c.linesEnd = readFrom + stop;
  readPlacedBytes(c.reader, first, stop);
  takeChunkLines(c);
}

// How many notes ahead a noted line's bytes are asked for: on sources of
// almost nothing but directives a few notes ahead are only a few hundred
// bytes ahead, too close to hide the wait; on others the distance makes no
// difference.
constexpr size_t kNotedAhead = 24;

// The lines were read on another core: their bytes are asked for a few
// lines ahead, or each one would wait for its own (the echo of a line reads
// its first 64 bytes, which often reach into a second cache line).
VORKA_ALWAYS_INLINE void prefetchNoted(const Chunk& c, size_t i) {
  if (i + kNotedAhead < c.notedCount) {
    const char* ahead = c.reader.buf + c.noted[i + kNotedAhead].start;
    __builtin_prefetch(ahead);
    __builtin_prefetch(ahead + 63);
  }
}

std::string_view lineOf(const Chunk& c, const NotedLine& n) {
  return std::string_view(c.reader.buf + n.start, n.sizeKindCode & 0x7FFFFF);
}

DirectiveCode codeOf(const NotedLine& n) {
  return static_cast<DirectiveCode>(n.sizeKindCode >> 28);
}

// Deciding reads little of each note but reads it soon after another core
// wrote it: the notes are asked for well ahead, and the line of a .SWITCH,
// whose operand deciding copies, once its note is in.
constexpr size_t kDecidingAhead = 16;
VORKA_ALWAYS_INLINE void prefetchDeciding(const Chunk& c, size_t i) {
  if (i + 2 * kDecidingAhead < c.notedCount) __builtin_prefetch(&c.noted[i + 2 * kDecidingAhead]);
  if (i + kDecidingAhead < c.notedCount) {
    const NotedLine& ahead = c.noted[i + kDecidingAhead];
    if (codeOf(ahead) == kSwitch)
      __builtin_prefetch(c.reader.buf + ahead.start + ahead.instruction);
  }
}

// The fields of a recognised line, within it (the helper saw to that).
LineFields fieldsOf(const NotedLine& n, std::string_view line) {
  LineFields f;
  f.indent = LineField(std::string_view(line.data() + n.indent, n.indentSize));
  f.instruction = LineField(std::string_view(line.data() + n.instruction, n.instructionSize));
  f.condition = LineField(std::string_view(line.data() + n.condition, n.conditionSize));
  return f;
}

LabelSplit labelOf(const NotedLine& n) {
  LabelSplit label;
  label.wordEnd = n.wordEnd;
  label.restBegin = n.restBegin;
  return label;
}

// A chunk handed over to be written in its turn: decided, for a helper to
// make its lines, or with its lines made, in a sink of the run's own. Once
// they are made the chunk's slot is free again, so that no slot waits for
// the output before the next chunk can be read into it.
struct Pending {
  Chunk* chunk = nullptr;  // decided, its lines not yet made
  Sink* out = nullptr;     // the lines, once made
};

struct Ahead {
  const AheadSource* source;
  size_t chunkSize;
  size_t tail;
  uint64_t chunkCount;
  DecideAhead decide;
  std::vector<Chunk> slots;  // chunk k in slots[k % slots.size()]
  // Held for a few loads and stores at a time, by every thread of the run:
  // where the C library can, a thread that finds it taken spins a little
  // before it sleeps, which saves both the sleep and the wake-up, and so
  // system calls on the run's thread, most on deeply nested sources.
#if defined(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP)
  pthread_mutex_t lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
#else
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
#endif
  pthread_cond_t helperWake = PTHREAD_COND_INITIALIZER;
  pthread_cond_t runWake = PTHREAD_COND_INITIALIZER;
  pthread_cond_t writerWake = PTHREAD_COND_INITIALIZER;
  uint64_t nextChunk = 0;  // the next a helper takes
  // The run's thread has read the source itself up to here: a chunk that
  // ends before it has nothing to take, and is not read.
  uint64_t readUpTo = 0;
  bool stop = false;

  // The chunks handed over to be written, in order: those the run's thread
  // decided, whose lines the helpers make, and those whose lines it made
  // itself. The appender writes them to the output in order. While any is
  // waiting, the output is the appender's; the run's thread waits until
  // they are all written before it writes there itself.
  Sink* output = nullptr;
  // A ring as large as the slots: the run's thread waits for room in it
  // before it hands one more over, so that no more chunks' lines are held
  // than there are slots.
  std::vector<Pending> pending;
  size_t pendingFirst = 0;
  size_t pendingCount = 0;
  // The sinks the lines are made in: one for each pending chunk, and one
  // for the run's thread to make a chunk's lines in before it hands it
  // over. A free one is taken last in, first out: the one most recently
  // written, whose buffer has grown and is warm.
  std::vector<Sink> outs;
  std::vector<Sink*> freeOuts;
  bool writeFailed = false;  // the output failed: nothing more is written
  bool runWaitsForWrites = false;
};

// A free sink to make a chunk's lines in. Under the lock.
Sink* takeOut(Ahead& a) {
  Sink* out = a.freeOuts.back();
  a.freeOuts.pop_back();
  return out;
}

// Frees a chunk's slot for the next chunk it is to hold, and wakes a helper
// to read it. Under the lock.
void freeSlot(Ahead& a, Chunk& c) {
  c.state = Chunk::State::Free;
  c.index += a.slots.size();
  // One slot freed, one helper woken: a helper that wakes when another
  // slot is free too takes that one next, and waking a second one for it
  // costs more than it gains: each wake-up costs the run's thread a system
  // call, and an interrupt to the sleeping core.
  pthread_cond_signal(&a.helperWake);
}

// What the run's thread decides (decidedHere): chunks with a noted line in
// 128 bytes or less, and no more notes than a small chunk (chunkSizeFor)
// of 8-byte lines has.
constexpr uint64_t kMostBytesPerDecidedNote = 128;
constexpr size_t kMostDecidedNotes = kDenseChunkSize / 8;

// Makes a decided chunk's lines into `out`: its text, and each noted
// directive from what deciding it gave.
void fillDecided(Chunk& c, Sink& out, DirectiveTexts& texts) {
  const char* text = c.text.bytes;
  size_t copied = 0;
  const Decimal* numbers = c.numbers;
  const char* operand = c.operands.data();
  for (size_t i = 0; i < c.notedCount; ++i) {
    const NotedLine& n = c.noted[i];
    prefetchNoted(c, i);
    appendBytes(out, text + copied, n.textBefore - copied);
    copied = n.textBefore;
    std::string_view line = lineOf(c, n);
    DirectiveCode code = codeOf(n);
    LabelSplit label = labelOf(n);
    putLabel(out, line, label);
    LineField caseOperand;
    if (code == kCase && numbers[0].word != kMisplacedWord) {
      size_t size;
      memcpy(&size, operand, sizeof size);
      caseOperand = LineField(std::string_view(operand + sizeof size, size));
      operand += sizeof size + size + kVectorBytes;
    }
    writeDecidedDirective(out, line.substr(label.restBegin), code, numbers, fieldsOf(n, line),
                          caseOperand, texts);
    numbers += numbersOf(code);
  }
  appendBytes(out, text + copied, c.text.size - copied);
}

Pending& firstPending(Ahead& a) {
  return a.pending[a.pendingFirst];
}

// The first decided chunk whose lines no helper makes yet, or null.
Pending* toFill(Ahead& a) {
  for (size_t i = 0; i < a.pendingCount; ++i) {
    Pending& p = a.pending[(a.pendingFirst + i) % a.pending.size()];
    if (p.chunk && p.chunk->state == Chunk::State::Decided) return &p;
  }
  return nullptr;
}

// The appender: writes the chunks whose lines are made to the output, in
// order, as they come, each straight from its sink. One thread, so that
// the output needs no lock, and one that does nothing else, so that made
// lines never wait for a helper busy with another chunk.
void* appendingLoop(void* argument) {
  Ahead& a = *static_cast<Ahead*>(argument);
  pthread_mutex_lock(&a.lock);
  for (;;) {
    while (!(a.pendingCount > 0 && firstPending(a).out) && !(a.stop && a.pendingCount == 0))
      pthread_cond_wait(&a.writerWake, &a.lock);
    if (a.pendingCount == 0) break;
    Pending& p = firstPending(a);
    bool failed = a.writeFailed;
    pthread_mutex_unlock(&a.lock);
    // After a failure the output takes nothing more: the chunk is passed over.
    if (!failed) failed = !writeThrough(*a.output, p.out->bytes, p.out->size);
    pthread_mutex_lock(&a.lock);
    a.freeOuts.push_back(p.out);
    p = Pending();
    a.pendingFirst = (a.pendingFirst + 1) % a.pending.size();
    --a.pendingCount;
    a.writeFailed = failed;
    if (a.runWaitsForWrites) pthread_cond_signal(&a.runWake);
  }
  pthread_mutex_unlock(&a.lock);
  return nullptr;
}

// A helper: fills decided chunks, and reads the next chunk into a free slot.
struct Helper {
  Ahead* ahead;
  DirectiveTexts texts;  // its own stores
};

void* helperLoop(void* argument) {
  Helper& h = *static_cast<Helper*>(argument);
  Ahead& a = *h.ahead;
  pthread_mutex_lock(&a.lock);
  for (;;) {
    // Making lines first: it frees a slot sooner, and the run's thread may
    // wait for it.
    if (Pending* p = toFill(a)) {
      Chunk& f = *p->chunk;
      f.state = Chunk::State::Filling;
      Sink& out = *takeOut(a);
      pthread_mutex_unlock(&a.lock);
      resetSink(out);
      fillDecided(f, out, h.texts);
      pthread_mutex_lock(&a.lock);
      p->chunk = nullptr;
      p->out = &out;
      freeSlot(a, f);
      if (p == &firstPending(a)) pthread_cond_signal(&a.writerWake);
      continue;
    }
    if (a.stop) break;
    if (a.nextChunk < a.chunkCount) {
      uint64_t index = a.nextChunk;
      Chunk& c = a.slots[index % a.slots.size()];
      if (c.state == Chunk::State::Free && c.index == index) {
        ++a.nextChunk;
        c.state = Chunk::State::Taken;
        bool skip = chunkEnd(index, a.chunkCount, a.chunkSize) <= a.readUpTo;
        pthread_mutex_unlock(&a.lock);
        fillChunk(c, *a.source, index, a.chunkCount, a.chunkSize, a.tail, skip);
        pthread_mutex_lock(&a.lock);
        c.state = Chunk::State::Done;
        pthread_cond_signal(&a.runWake);
        continue;
      }
    }
    pthread_cond_wait(&a.helperWake, &a.lock);
  }
  pthread_mutex_unlock(&a.lock);
  return nullptr;
}

Chunk& waitFor(Ahead& a, uint64_t index) {
  Chunk& c = a.slots[index % a.slots.size()];
  pthread_mutex_lock(&a.lock);
  while (!(c.state == Chunk::State::Done && c.index == index))
    pthread_cond_wait(&a.runWake, &a.lock);
  pthread_mutex_unlock(&a.lock);
  return c;
}

// Waits until no more than `most` chunks handed over are still to be
// written (the lock held).
void waitForPending(Ahead& a, size_t most) {
  a.runWaitsForWrites = true;
  while (a.pendingCount > most) pthread_cond_wait(&a.runWake, &a.lock);
  a.runWaitsForWrites = false;
}

// Waits until every chunk handed over is written, so that the output is the
// run's thread's again. False when a write failed.
bool waitForWrites(Ahead& a) {
  pthread_mutex_lock(&a.lock);
  waitForPending(a, 0);
  bool failed = a.writeFailed;
  pthread_mutex_unlock(&a.lock);
  return !failed;
}

void release(Ahead& a, Chunk& c, uint64_t readUpTo) {
  pthread_mutex_lock(&a.lock);
  a.readUpTo = readUpTo;
  freeSlot(a, c);
  pthread_mutex_unlock(&a.lock);
}

void noteReadUpTo(Ahead& a, uint64_t readUpTo) {
  pthread_mutex_lock(&a.lock);
  a.readUpTo = readUpTo;
  pthread_mutex_unlock(&a.lock);
}

// Waits until the ring of pending chunks has room for one more (the lock
// held).
void waitForRoom(Ahead& a) {
  waitForPending(a, a.pending.size() - 1);
}

// A new last pending chunk, with the run's thread read up to `readUpTo`
// (the lock held, and room in the ring).
Pending& addPending(Ahead& a, uint64_t readUpTo) {
  Pending& p = a.pending[(a.pendingFirst + a.pendingCount) % a.pending.size()];
  ++a.pendingCount;
  a.readUpTo = readUpTo;
  return p;
}

// Hands a decided chunk to be written in its turn, its lines for the
// helpers to make; its slot is freed once they are. False when a write has
// failed.
bool handOverDecided(Ahead& a, Chunk& c, uint64_t readUpTo) {
  pthread_mutex_lock(&a.lock);
  waitForRoom(a);
  c.state = Chunk::State::Decided;
  addPending(a, readUpTo).chunk = &c;
  pthread_cond_signal(&a.helperWake);
  bool failed = a.writeFailed;
  pthread_mutex_unlock(&a.lock);
  return !failed;
}

// A sink to make a chunk's lines in here, once there is room to hand them
// over (handOverMade).
Sink& outForMaking(Ahead& a) {
  pthread_mutex_lock(&a.lock);
  waitForRoom(a);
  Sink& out = *takeOut(a);
  pthread_mutex_unlock(&a.lock);
  resetSink(out);
  return out;
}

// Hands over lines made here in `out` (outForMaking), to be written in
// their turn; the chunk's slot is free. False when a write has failed.
bool handOverMade(Ahead& a, Chunk& c, Sink& out, uint64_t readUpTo) {
  pthread_mutex_lock(&a.lock);
  addPending(a, readUpTo).out = &out;
  freeSlot(a, c);
  pthread_cond_signal(&a.writerWake);
  bool failed = a.writeFailed;
  pthread_mutex_unlock(&a.lock);
  return !failed;
}

// Whether chunks handed over are still to be written.
bool writesPending(Ahead& a) {
  pthread_mutex_lock(&a.lock);
  bool pending = a.pendingCount > 0;
  pthread_mutex_unlock(&a.lock);
  return pending;
}

// Passes over chunk `index` when no helper has taken it yet and it ends
// before `readUpTo`: it holds nothing the run's thread has not read, and
// handing it to a helper and back would cost two wake-ups for nothing.
bool passOver(Ahead& a, uint64_t index, uint64_t readUpTo) {
  pthread_mutex_lock(&a.lock);
  bool passed = a.nextChunk == index && chunkEnd(index, a.chunkCount, a.chunkSize) <= readUpTo;
  if (passed) {
    ++a.nextChunk;
    a.slots[index % a.slots.size()].index += a.slots.size();
    a.readUpTo = readUpTo;
    // The next chunk's slot may be free, with a helper waiting for it.
    pthread_cond_signal(&a.helperWake);
  }
  pthread_mutex_unlock(&a.lock);
  return passed;
}

// The chunk's text and noted lines, in order, all made here, into `out`
// (where the run's expansion writes). False when a write failed.
bool takeChunk(Run& run, LineCount& count, const Chunk& c, Sink& out) {
  const char* text = c.text.bytes;
  size_t copied = 0;
  int64_t counted = 0;
  for (size_t i = 0; i < c.notedCount; ++i) {
    const NotedLine& n = c.noted[i];
    prefetchNoted(c, i);
    appendBytes(out, text + copied, n.textBefore - copied);
    copied = n.textBefore;
    // The lines before it, and the line itself.
    countLines(run, count, n.linesBefore + 1 - counted);
    std::string_view line = lineOf(c, n);
    DirectiveCode code = codeOf(n);
    if (code == kOrdinaryLine) {
      uint32_t kind = n.sizeKindCode >> 23 & 0x1F;
      expandOrCopyLine(run, count.lines, line, kDotAfterBlanks + kind);
    } else {
      expandDirective(run.expansion, count.lines, line, labelOf(n), code, fieldsOf(n, line));
    }
    counted = n.linesBefore + 1;
    if (out.failed) return false;
  }
  appendBytes(out, text + copied, c.text.size - copied);
  countLines(run, count, c.lines - counted);
  return !out.failed;
}

// The chunk's lines counted and its directives decided, in order, for a
// helper to write: everything that has state, and everything said on the
// console, happens here all the same.
void decideChunk(Run& run, LineCount& count, Chunk& c) {
  c.operands.clear();
  Expansion& expansion = run.expansion;
  Decimal* numbers = c.numbers;
  int64_t counted = 0;
  for (size_t i = 0; i < c.notedCount; ++i) {
    const NotedLine& n = c.noted[i];
    prefetchDeciding(c, i);
    countLines(run, count, n.linesBefore + 1 - counted);
    counted = n.linesBefore + 1;
    DirectiveCode code = codeOf(n);
    LineField switchOperand;
    if (code == kSwitch) switchOperand = fieldsOf(n, lineOf(c, n)).instruction;
    decideDirective(expansion, count.lines, code, switchOperand, numbers);
    if (code == kCase && numbers[0].word != kMisplacedWord) {
      LineField operand = innermostSwitchOperand(expansion.stack);
      size_t size = operand.size();
      c.operands.append(reinterpret_cast<const char*>(&size), sizeof size);
      c.operands.append(operand.data(), size);
      c.operands.append(kVectorBytes, '\0');
    }
    numbers += numbersOf(code);
  }
  countLines(run, count, c.lines - counted);
}

// Whether the run's thread decides the chunk and leaves its lines to a
// helper, rather than writing them itself. That pays where directives are
// a large part of the chunk: with few of them, the run's thread spends its
// time copying plain text, which it does as fast as a helper, and which
// made apart would be copied twice. A chunk with too many notes is written
// here too: made apart, its output (three times its size where it is
// little but directives) is held as well as its notes (twice its size) and
// their numbers, for every chunk in hand, which at a hundred thousand deep
// comes on top of the stack's memory. Sources like that are cut into
// smaller chunks (chunkSizeFor), which keep within the bound.
bool decidedHere(const Chunk& c, DecideAhead decide) {
  if (!c.allRecognized || decide == DecideAhead::Never) return false;
  uint64_t bytes = c.linesEnd - c.firstLine;
  return decide == DecideAhead::Always ||
         (c.notedCount <= kMostDecidedNotes && c.notedCount * kMostBytesPerDecidedNote >= bytes);
}

// The chunks in order, each stretch between them read by the run's thread.
LoopEnd takeChunksInOrder(Run& run, LineCount& count, Ahead& a) {
  const AheadSource& source = *a.source;
  uint64_t at = 0;  // where the next line to take begins
  LoopEnd end = LoopEnd::Done;
  for (uint64_t k = 0; k < a.chunkCount; ++k) {
    if (passOver(a, k, at)) continue;
    Chunk& c = waitFor(a, k);
    if (c.readFailed) {
      run.reader.failed = true;
      return LoopEnd::ReadFailed;
    }
    // A chunk that begins behind the loop (the source changed under it)
    // is left to the stretch read after it.
    if (!c.hasLines || c.firstLine < at) {
      release(a, c, at);
      continue;
    }
    if (c.firstLine > at) {
      if (!waitForWrites(a)) return LoopEnd::WriteFailed;
      StretchEnd e = takeStretch(run, count, source, at, c.firstLine, end);
      if (e != StretchEnd::Reached) return end;
    }
    bool decided = decidedHere(c, a.decide);
    // A chunk taken whole here while chunks handed over are still being
    // written is made into a sink of the run's own, and written after them
    // in its turn, rather than waiting for them.
    bool madeHere = !decided && c.whole && writesPending(a);
    Sink* made = nullptr;
    if (decided) {
      decideChunk(run, count, c);
    } else if (madeHere) {
      made = &outForMaking(a);
      run.expansion.output = made;
      takeChunk(run, count, c, *made);
      run.expansion.output = &run.outputFile;
    } else {
      if (!waitForWrites(a)) return LoopEnd::WriteFailed;
      if (!takeChunk(run, count, c, run.outputFile)) return LoopEnd::WriteFailed;
    }
    at = c.linesEnd;
    if (!c.whole) {
      // The rest of its lines, read here, up to the first line that begins
      // in a later chunk: after the chunk is written.
      if (decided && !handOverDecided(a, c, at)) return LoopEnd::WriteFailed;
      if (!waitForWrites(a)) return LoopEnd::WriteFailed;
      StretchEnd e =
          takeStretchFrom(run, count, source, at, chunkEnd(k, a.chunkCount, a.chunkSize), &at, end);
      if (e != StretchEnd::Reached) return end;
      if (decided)
        noteReadUpTo(a, at);
      else
        release(a, c, at);
    } else if (decided) {
      if (!handOverDecided(a, c, at)) return LoopEnd::WriteFailed;
    } else if (madeHere) {
      if (!handOverMade(a, c, *made, at)) return LoopEnd::WriteFailed;
    } else {
      release(a, c, at);
    }
  }
  if (!waitForWrites(a)) return LoopEnd::WriteFailed;
  takeStretch(run, count, source, at, kNoLimit, end);
  return end;
}

// takeChunksInOrder, and the output the run's thread's again after it.
LoopEnd takeChunks(Run& run, LineCount& count, Ahead& a) {
  LoopEnd end = takeChunksInOrder(run, count, a);
  if (!waitForWrites(a) && end == LoopEnd::Done) end = LoopEnd::WriteFailed;
  return end;
}

// The stack of a helper and of the appender: they call nothing deep, and a
// process with many of them and little address space (ulimit -v) would
// otherwise spend most of it on the usual 8 MiB stacks.
constexpr size_t kHelperStack = size_t{1} << 20;

// The room a slot's text and a pending chunk's lines are given at the
// start, as multiples of the bytes a chunk's lines span, so that a helper
// has what it writes in hand: a chunk's copied lines take at most twice its
// bytes (a line feed becomes two bytes; a label moved to a line of its own
// adds two more to a line of four at least); decided lines, three times
// where a chunk is nothing but directives, more where one .SWITCH's
// operand is compared by many .CASEs (those sinks then grow).
constexpr size_t kTextPerChunk = 2;
constexpr size_t kOutPerChunk = 4;

// A noted line ends with a line feed after a directive's name, so it takes
// four bytes at least, and a chunk's lines span its size and its tail at
// most. Room for a note in 32 bytes to begin with: the notes of a chunk of
// nothing but directives take about twice its size, and a slot keeps what
// it grew to.
size_t mostNotesOf(const AheadPlan& plan, size_t chunkSize, size_t tail) {
  return plan.mostNotes > 0 ? plan.mostNotes : (chunkSize + tail) / 4 + 1;
}
size_t firstNotesOf(size_t chunkSize, size_t mostNotes) {
  return std::min(std::max(chunkSize / 32, size_t{1}), mostNotes);
}

// A memory sink's room for `bytes`, given at once.
void reserveSink(Sink& sink, size_t bytes) {
  sink.bytes = static_cast<char*>(reallocOrFail(sink.bytes, bytes + kSinkSlack));
  sink.capacity = bytes;
}

// How many of the helpers asked for memory allows: each needs a slot (two
// more for the run's thread and the appender) with its buffers, a sink for
// a pending chunk, a stack, and as much again to grow in. Asked for before
// anything is taken, in one piece that is given back at once; where it
// cannot be had, there are fewer helpers, and with none the run goes on on
// one thread, which needs none of it.
unsigned helpersAfforded(const AheadPlan& plan, size_t chunkSize, size_t tail) {
  size_t span = chunkSize + tail;
  size_t notes = mostNotesOf(plan, chunkSize, tail);
  size_t perSlot = span + 2 * kLinePadding + (kTextPerChunk + kOutPerChunk) * span +
                   firstNotesOf(chunkSize, notes) * sizeof(NotedLine) +
                   kMostDirectiveNumbers * notes * sizeof(Decimal);
  unsigned helpers = plan.helpers;
  for (; helpers > 0; --helpers) {
    size_t slots = helpers + 2;
    size_t want = 2 * (slots * perSlot + helpers * kHelperStack);
    if (void* probe = malloc(want)) {
      free(probe);
      break;
    }
  }
  return helpers;
}

#endif  // !_WIN32

}  // namespace

long readFileAt(void* context, char* into, size_t room, uint64_t offset) {
  int fd = *static_cast<int*>(context);
#if defined(_WIN32)
  if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return read(fd, into, static_cast<unsigned>(room < (1u << 30) ? room : 1u << 30));
#else
  return static_cast<long>(pread(fd, into, room, static_cast<off_t>(offset)));
#endif
}

size_t chunkSizeFor(const AheadSource& source) {
  char sample[kChunkSample];
  long n = source.readAt(source.context, sample, sizeof sample, 0);
  if (n <= 0) return kChunkSize;
  // The lines whose first byte after any blanks is a dot, as directives'
  // are, up to the last whole line.
  const char* p = sample;
  const char* end = sample + n;
  size_t dotted = 0;
  for (;;) {
    const char* lf = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!lf) break;
    while (p < lf && (*p == ' ' || *p == '\t')) ++p;
    dotted += *p == '.';
    p = lf + 1;
  }
  uint64_t bytes = static_cast<uint64_t>(p - sample);
  return bytes > 0 && dotted * kDenseSourceBytes >= bytes ? kDenseChunkSize : kChunkSize;
}

unsigned helpersFor(uint64_t size, int asked, size_t chunkSize) {
#if defined(_WIN32)
  (void)size, (void)asked, (void)chunkSize;
  return 0;
#else
  // A few chunks are over before the helpers would be under way.
  if (asked == 0 || size < 4 * static_cast<uint64_t>(chunkSize)) return 0;
  if (asked > 0) return asked < 16 ? static_cast<unsigned>(asked) : 16;
  // The run's thread, the writer and the thread that writes the chunks the
  // helpers made keep a core each. Three helpers keep ahead of the run's
  // thread even on CR LF sources, where two fall behind; four make
  // directive-dense sources faster, as they make those chunks' lines too.
  // More would hold more chunks in memory.
  unsigned cores = usableCores();
  return cores >= 7 ? 4 : cores >= 5 ? 3 : cores == 4 ? 2 : 0;
#endif
}

LoopEnd runLinesAhead(Run& run, const AheadSource& source, const AheadPlan& plan) {
  LineCount count;
  LoopEnd end = LoopEnd::Done;
#if !defined(_WIN32)
  if (plan.helpers > 0) {
    Ahead a;
    a.source = &source;
    a.chunkSize = std::min(std::max(plan.chunkSize, size_t{64}), kLargestChunk);
    a.tail = a.chunkSize / 4;
    a.decide = plan.decide;
    a.chunkCount = source.size / a.chunkSize + 1;
    // Enough chunks in hand for every helper to have one more ready while
    // the run's thread takes one: as many as memory allows (helpersAfforded).
    unsigned helperCount = helpersAfforded(plan, a.chunkSize, a.tail);
    a.slots.resize(helperCount > 0 ? helperCount + 2 : 0);
    a.pending.resize(a.slots.size());
    a.outs.resize(a.slots.empty() ? 0 : a.pending.size() + 1);
    for (Sink& out : a.outs) {
      reserveSink(out, kOutPerChunk * (a.chunkSize + a.tail));
      a.freeOuts.push_back(&out);
    }
    a.output = &run.outputFile;
    for (size_t i = 0; i < a.slots.size(); ++i) {
      a.slots[i].index = i;
      Chunk& c = a.slots[i];
      openReader(c.reader, -1, a.chunkSize + a.tail + 1);
      reserveSink(c.text, kTextPerChunk * (a.chunkSize + a.tail));
      c.mostNotes = mostNotesOf(plan, a.chunkSize, a.tail);
      c.notedRoom = firstNotesOf(a.chunkSize, c.mostNotes);
      c.noted = static_cast<NotedLine*>(reallocOrFail(nullptr, c.notedRoom * sizeof(NotedLine)));
      c.numbers = static_cast<Decimal*>(
          reallocOrFail(nullptr, kMostDirectiveNumbers * c.mostNotes * sizeof(Decimal)));
    }
    std::vector<pthread_t> helpers;
    std::vector<Helper> helping(helperCount);
    pthread_t appender;
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, kHelperStack);
    if (helperCount > 0 && pthread_create(&appender, &small, appendingLoop, &a) == 0) {
      for (Helper& h : helping) {
        h.ahead = &a;
        setLabelPrefix(h.texts, labelPrefix(run.expansion.texts));
        pthread_t t;
        if (pthread_create(&t, &small, helperLoop, &h) != 0) break;
        helpers.push_back(t);
      }
      if (!helpers.empty()) end = takeChunks(run, count, a);
      pthread_mutex_lock(&a.lock);
      a.stop = true;
      pthread_cond_broadcast(&a.helperWake);
      pthread_cond_signal(&a.writerWake);
      pthread_mutex_unlock(&a.lock);
      for (pthread_t t : helpers) pthread_join(t, nullptr);
      pthread_join(appender, nullptr);
    }
    pthread_attr_destroy(&small);
    for (Chunk& c : a.slots) {
      releaseReader(c.reader);
      releaseSink(c.text);
      free(c.numbers);
      free(c.noted);
    }
    for (Sink& out : a.outs) releaseSink(out);
    if (!helpers.empty()) {
      if (end == LoopEnd::WriteFailed) return end;
      return endOfLines(run, count);
    }
  }
#else
  (void)plan;
#endif
  takeStretch(run, count, source, 0, kNoLimit, end);
  if (end == LoopEnd::WriteFailed) return end;
  return endOfLines(run, count);
}
