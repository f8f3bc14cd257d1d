/*
 * Runs 16-bit programs from one flat image in a Unicorn engine. A successful load opens the
 * engine, maps a code and a data segment and writes the image; after that, run can be called for
 * one table slot after another. Each run rewrites the data segment and the registers, while the
 * code segment stays as load wrote it. Trace and data are read back only once the checks on how
 * the program ended have passed; otherwise the result carries a failure text.
 */
#include "tests/asm/emulator.h"

#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Code in segment 0 (so an offset is also the linear address), data, trace
// and stack in the segment at 10000h.
constexpr uint64_t kCodeBase = 0x00000;
constexpr uint64_t kDataBase = 0x10000;
constexpr uint64_t kSegmentBytes = 0x10000;
// A segment value counts units of 16 bytes: 10000h >> 4 is 1000h, so ds:0100 is linear address
// 10100h.
constexpr uint16_t kDataSegment = kDataBase >> 4;
constexpr uint16_t kImageStart = 0x100;
// The near return address pushed before each call: a `hlt` that no
// program jumps to, where the emulator stops.
constexpr uint16_t kReturnAddress = 0x0010;
constexpr uint16_t kDataOffset = 0x0100;
constexpr uint16_t kTraceOffset = 0x1000;
// Leaves (e000h - 1000h) / 2 = 26624 trace entries, with the stack growing down from above.
constexpr uint16_t kTraceEnd = 0xe000;  // far more than the interpreter allows
// The value sp must have again after the program's `ret` has popped the return address.
constexpr uint16_t kStackTop = 0xfffe;
// The interpreter's step limit allows a few hundred thousand instructions.
constexpr size_t kInstructionLimit = 5000000;
constexpr uint64_t kTimeLimitMicros = 5000000;

std::string hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "%04llxh", static_cast<unsigned long long>(value));
  return text;
}

std::string ucError(const char* what, uc_err err) {
  return std::string(what) + ": " + uc_strerror(err);
}

// Stopping this way makes uc_emu_start return without an error, so the stored number is how run
// learns of the interrupt.
void stopOnInterrupt(uc_engine* uc, uint32_t number, void* user) {
  *static_cast<int*>(user) = static_cast<int>(number);
  uc_emu_stop(uc);
}

}  // namespace

// Unicorn holds a pointer to `interrupt` as the hook's user data, so this object must stay at one
// address until the engine is closed. The image is kept for run to read the entry table from.
struct Emulator8086::Engine {
  uc_engine* uc = nullptr;
  uc_hook interruptHook = 0;
  int interrupt = -1;  // the last interrupt raised, if any
  std::string binary;
};

Emulator8086::Emulator8086() = default;

Emulator8086::~Emulator8086() {
  // Closed before the delete because the hook points into the Engine.
  if (engine_ && engine_->uc) uc_close(engine_->uc);
  delete engine_;
}

bool Emulator8086::load(const std::string& binary, std::string* why) {
  // At most 65536 - 256 = 65280 bytes fit. The check precedes the teardown, so an image that is
  // too big leaves an earlier one loaded.
  if (binary.size() > kSegmentBytes - kImageStart) {
    *why = "the image is " + std::to_string(binary.size()) + " bytes, more than a segment holds";
    return false;
  }
  if (engine_ && engine_->uc) uc_close(engine_->uc);
  delete engine_;
  engine_ = new Engine;
  engine_->binary = binary;
  uc_err err = uc_open(UC_ARCH_X86, UC_MODE_16, &engine_->uc);
  if (err != UC_ERR_OK) {
    // Marks the engine as absent, so that run reports it and nothing tries to close it.
    engine_->uc = nullptr;
    *why = ucError("uc_open", err);
    return false;
  }
  uc_engine* uc = engine_->uc;
  const uint8_t hlt = 0xf4;
  // The data segment is mapped without execute permission, so running into it is an error. The
  // hook range 1 to 0, with its start above its end, covers all addresses.
  if ((err = uc_mem_map(uc, kCodeBase, kSegmentBytes, UC_PROT_ALL)) != UC_ERR_OK ||
      (err = uc_mem_map(uc, kDataBase, kSegmentBytes, UC_PROT_READ | UC_PROT_WRITE)) != UC_ERR_OK ||
      (err = uc_mem_write(uc, kCodeBase + kImageStart, binary.data(), binary.size())) !=
          UC_ERR_OK ||
      (err = uc_mem_write(uc, kCodeBase + kReturnAddress, &hlt, 1)) != UC_ERR_OK ||
      (err = uc_hook_add(uc, &engine_->interruptHook, UC_HOOK_INTR,
                         reinterpret_cast<void*>(stopOnInterrupt), &engine_->interrupt, 1, 0)) !=
          UC_ERR_OK) {
    *why = ucError("setting up the emulator", err);
    return false;
  }
  return true;
}

EmulatedRun Emulator8086::run(int index, const uint16_t* memory) {
  EmulatedRun run;
  if (!engine_ || !engine_->uc) {
    run.failure = "no image loaded";
    return run;
  }
  uc_engine* uc = engine_->uc;
  uint32_t entry = 0;
  // Slot 2 occupies bytes 8 to 11 and so needs an image of at least 12 bytes.
  if (engine_->binary.size() < 4 * static_cast<size_t>(index) + 4) {
    run.failure = "no entry " + std::to_string(index) + " in the table";
    return run;
  }
  memcpy(&entry, engine_->binary.data() + 4 * index, 4);
  // Table entries already include the 100h origin, so they are compared with addresses, not with
  // offsets into the image.
  if (entry < kImageStart || entry >= kImageStart + engine_->binary.size()) {
    run.failure = "entry address " + hex(entry) + " is outside the image";
    return run;
  }

  // A fresh data segment: the block, an empty trace, the return address.
  static const uint8_t kZeros[kSegmentBytes] = {};
  uint16_t ret = kReturnAddress;
  // The return address sits at fffch; the final near `ret` pops it and leaves sp at fffeh.
  uint16_t sp = kStackTop - 2;
  uc_err err;
  if ((err = uc_mem_write(uc, kDataBase, kZeros, sizeof kZeros)) != UC_ERR_OK ||
      (err = uc_mem_write(uc, kDataBase + kDataOffset, memory, 2 * kMemoryWords)) != UC_ERR_OK ||
      (err = uc_mem_write(uc, kDataBase + sp, &ret, 2)) != UC_ERR_OK) {
    run.failure = ucError("writing the data segment", err);
    return run;
  }
  // Data and stack share one segment, apart from the code. si and di carry the two pointers that a
  // 16-bit program expects, and the flags start out clear but for bit 1, which is fixed at one.
  struct {
    int reg;
    uint16_t value;
  } const registers[] = {
      {UC_X86_REG_CS, 0},
      {UC_X86_REG_DS, kDataSegment},
      {UC_X86_REG_ES, kDataSegment},
      {UC_X86_REG_SS, kDataSegment},
      {UC_X86_REG_SP, sp},
      {UC_X86_REG_BP, 0},
      {UC_X86_REG_SI, kDataOffset},
      {UC_X86_REG_DI, kTraceOffset},
      {UC_X86_REG_AX, 0},
      {UC_X86_REG_BX, 0},
      {UC_X86_REG_CX, 0},
      {UC_X86_REG_DX, 0},
      {UC_X86_REG_FLAGS, 0x0002},
  };
  for (const auto& r : registers) {
    uint64_t value = r.value;
    if ((err = uc_reg_write(uc, r.reg, &value)) != UC_ERR_OK) {
      run.failure = ucError("setting a register", err);
      return run;
    }
  }

  // The hook writes only when an interrupt occurs, so an older number would be blamed on this run.
  engine_->interrupt = -1;
  auto started = std::chrono::steady_clock::now();
  // Execution ends on reaching the return address, before the `hlt` there runs.
  err = uc_emu_start(uc, kCodeBase + entry, kCodeBase + kReturnAddress, kTimeLimitMicros,
                     kInstructionLimit);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Zeroed first because reading a 16-bit register need not fill the whole variable.
  uint64_t ip = 0, cs = 0, di = 0, spAfter = 0;
  uc_reg_read(uc, UC_X86_REG_IP, &ip);
  uc_reg_read(uc, UC_X86_REG_CS, &cs);
  uc_reg_read(uc, UC_X86_REG_DI, &di);
  uc_reg_read(uc, UC_X86_REG_SP, &spAfter);
  ip &= 0xffff;
  uint64_t sp16 = spAfter & 0xffff, di16 = di & 0xffff;
  // The order matters: an interrupt or a limit also ends without an error code, so each is told
  // apart by what the earlier checks ruled out.
  if (err != UC_ERR_OK) {
    run.failure = ucError("the emulator stopped", err) + " at " + hex(cs) + ":" + hex(ip);
  } else if (engine_->interrupt >= 0) {
    run.failure = "raised interrupt " + std::to_string(engine_->interrupt) + " at " + hex(ip);
  } else if (cs != 0 || ip != kReturnAddress) {
    // Both limits end alike, so the clock decides: from 4.5 s on, the 5 s limit is named.
    run.failure =
        seconds * 1e6 >= kTimeLimitMicros * 0.9
            ? "still running after " + std::to_string(kTimeLimitMicros / 1000000) + " s"
            : "still running after " + std::to_string(kInstructionLimit) + " instructions";
  } else if (sp16 != kStackTop) {
    run.failure = "returned with sp " + hex(sp16) + ", pushed and popped unevenly";
  } else if (di16 < kTraceOffset || di16 > kTraceEnd || (di16 & 1) != 0) {
    // T moves di by two, so an odd value cannot come from traces alone.
    run.failure = "returned a trace pointer outside the buffer: " + hex(di16);
  }
  if (!run.failure.empty()) return run;
  // A final di of 1006h means three entries.
  size_t count = (di16 - kTraceOffset) / 2;
  run.trace.resize(count);
  if ((count > 0 && (err = uc_mem_read(uc, kDataBase + kTraceOffset, run.trace.data(),
                                       2 * count)) != UC_ERR_OK) ||
      (err = uc_mem_read(uc, kDataBase + kDataOffset, run.memory, sizeof run.memory)) !=
          UC_ERR_OK) {
    run.failure = ucError("reading the results", err);
    return run;
  }
  // Set last, so that each earlier return leaves it false.
  run.finished = true;
  return run;
}
