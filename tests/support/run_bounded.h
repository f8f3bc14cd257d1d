// Runs the vorka binary as a child with hard limits on address space and CPU
// time, and reports the child's own peak resident memory, so a test can show
// that a huge input is handled in bounded memory without timing anything.
#ifndef VORKA_TESTS_HOSTILE_RUN_BOUNDED_H_
#define VORKA_TESTS_HOSTILE_RUN_BOUNDED_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct BoundedRun {
  std::string standardOutput;
  std::string errorStream;
  int status = -1;     // exit status, or -1 when the child did not exit
  int signal = 0;      // the signal that ended the child, if one did
  long peakRssKb = 0;  // the child's maximum resident set size
};

// The address-space limit for each child; generous beside what vorka needs,
// small beside what a runaway buffer would take.
constexpr long kAddressSpaceLimitMb = 512;

// The largest file a child may write; beyond it the write fails (SIGXFSZ).
constexpr long kFileSizeLimitMb = 1024;

// How a child is started, beyond its arguments.
struct BoundedOptions {
  int closedStreams = 0;  // bit n set: the child starts with descriptor n (0, 1, 2) closed
  long fileSizeLimitMb = kFileSizeLimitMb;
  long addressSpaceLimitMb = kAddressSpaceLimitMb;  // not applied under a sanitizer
  // When above 0: vorka's own address space in KiB, set just before it is
  // started (the launcher's image would not fit a small one); not applied
  // under a sanitizer or an emulator (see addressSpaceLimitsApply).
  long vorkaAddressSpaceLimitKb = 0;
  long openFilesLimit = 0;          // when above 0: RLIMIT_NOFILE
  std::vector<int> ignoredSignals;  // started with these set to SIG_IGN
  int userId = -1;                  // when 0 or above: run as this user (and its group, groupId)
  int groupId = -1;
  int umask = -1;  // when 0 or above: the umask it starts with
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child
  // Where the child's standard output and error stream go, relative to dir
  // (or absolute);
  // the run's fields hold what these files hold afterwards.
  std::string standardInputFile = "/dev/null";  // relative to dir, or absolute
  std::string standardOutputFile = ".stdout";
  std::string errorStreamFile = ".stderr";
  // Called in the parent with the child's pid while it runs, before it is
  // waited for (to signal it, or feed a FIFO it reads).
  std::function<void(int pid)> whileRunning;
};

// Whether the address-space limits above are applied in this build.
bool addressSpaceLimitsApply();

// Whether the user (and group) may run vorka and this test program: not
// where the build tree sits inside a directory only its owner may enter.
bool userReachesThePrograms(int userId, int groupId);

// Whether a signal ignored when vorka is started reaches it ignored: not
// under the cross build's emulator (qemu-user), which starts the program it
// runs with every signal at its default action.
bool ignoredSignalsStayIgnored();

// Runs `vorka args...` in dir, stdin from /dev/null, under a 120 s CPU limit,
// the file-size limit and, without a sanitizer, the address-space limit.
BoundedRun runBounded(const std::string& dir, const std::vector<std::string>& args,
                      const BoundedOptions& options = {});

// The peak RSS a run may reach: limitMb, widened for a sanitizer build whose
// shadow memory and quarantine multiply every allocation.
long rssBoundKb(long limitMb);

// Prints a figure for the log, so big-input runs show their memory use.
void reportPeak(const char* what, const BoundedRun& run);

// A scratch directory for one test, removed (write bits restored first) when
// the test ends, so big inputs do not pile up in the temporary directory.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir;
};

#endif  // VORKA_TESTS_HOSTILE_RUN_BOUNDED_H_
