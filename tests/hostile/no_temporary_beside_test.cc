// The earlier output survives wherever it stands: where no temporary can be
// made beside it (a name that leaves no room for a longer one, a file
// system out of inodes, a directory the user may not write) and where the
// file has other hard links, the run's text is gathered elsewhere and copied
// over the file only once the run has completed. A run that fails before
// then leaves the file as it was, and nothing else in its directory.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

// About 3.4 MB of source, whose output (about 9 MB) is larger than the
// 1 MiB a failing run may write.
std::string source() {
  std::string block =
      lines({"start:  mov ax,1", ".IF ax,Z", "  mov bx,2", ".ELSEIF <cmp ax,3>,E", "  nop", ".ELSE",
             "  inc cx", ".ENDIF", ".WHILE <cmp cx,10>,L", "  inc cx", ".WEND", ".SWITCH al",
             ".CASE 1", "  nop", ".DEFAULT", "  nop", ".SWEND"});
  std::string text;
  for (int i = 0; i < 20000; ++i) text += block;
  return text;
}

const std::string kOld = "OLD\r\n";

bool inCi() {
  const char* ci = getenv("CI");
  return ci && std::string(ci) == "true";
}

// The names in dir, but for the files the test harness writes there.
std::set<std::string> entriesOf(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name != ".peak") names.insert(name);
    }
    closedir(d);
  }
  return names;
}

class NoTemporaryBeside : public ScratchTest {
 protected:
  void TearDown() override {
    for (const std::string& m : mounted) umount2(m.c_str(), MNT_DETACH);
    ScratchTest::TearDown();
  }

  // A tmpfs on path with these options, or false (the case is then
  // skipped outside CI, and fails in CI, where the runner is root).
  bool mountTmpfs(const std::string& path, const std::string& options) {
    mkdir(path.c_str(), 0755);
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounted.push_back(path);
    return true;
  }

  std::vector<std::string> mounted;
};

struct Place {
  const char* what = "";
  std::string base;  // the name given, in the place's directory
  // The file copied over keeps its inode (and so its other names, owner
  // and permissions); one renamed into place does not.
  bool copied = true;
  bool roomForOutput = true;  // false: the complete run fails too, for lack of room
  std::string otherLink;      // a second name of the output, when it has one
  int userId = -1;            // run as this user
  bool readOnlyDirectory = false;
};

TEST_F(NoTemporaryBeside, TheEarlierOutputIsKeptUntilTheRunIsComplete) {
  const std::string text = source();
  std::string reference;
  {
    std::string plain = makeScratchDir();
    writeFile(plain + "/r.A", text);
    ASSERT_EQ(runBounded(plain, {"-q", "r"}).status, 0);
    reference = readFile(plain + "/r.ASM");
  }
  // The console streams go here, so that they take no room in the places.
  std::string console = makeScratchDir();
  // A temporary directory every user may write, for what is gathered.
  std::string gathered = makeScratchDir();
  chmod(gathered.c_str(), 01777);
  // Another user reaches the places through the scratch directories.
  chmod(dir.c_str(), 0755);
  chmod(dir.substr(0, dir.rfind('/')).c_str(), 0711);

  struct Setup {
    Place place;
    std::string where;
    std::string skipped;  // why the place cannot be made here
  };
  std::vector<Setup> setups;
  // Output names of 251 and 255 bytes: the longest, where a name of the
  // output's own and a suffix would not fit.
  for (size_t length : {247, 251}) {
    Place p;
    p.what = "a long name";
    p.base = std::string(length, 'x');
    p.copied = false;
    setups.push_back({p, dir + "/long" + std::to_string(length), ""});
  }
  {
    Place p;
    p.what = "a second hard link";
    p.base = "linked";
    p.otherLink = "other.ASM";
    setups.push_back({p, dir + "/linked", ""});
  }
  for (bool room : {true, false}) {
    // Three inodes: the root, the source and the output. With room, the
    // new output fits; without, the copy finds no room before it
    // overwrites anything.
    Place p;
    p.what = room ? "a file system with no free inode" : "no room for the new output";
    p.base = "b";
    p.roomForOutput = room;
    std::string where = dir + (room ? "/inodes" : "/full");
    std::string options = room ? "nr_inodes=3,size=64m" : "nr_inodes=3,size=6m";
    std::string skipped;
    if (!mountTmpfs(where, options)) skipped = "no tmpfs can be mounted (not root?)";
    setups.push_back({p, where, skipped});
  }
  {
    // The user may write the file but not its directory: as root, the
    // user "nobody" in a directory of root's; as anyone else, themselves
    // in a directory they made read-only.
    Place p;
    p.what = "a directory the user may not write";
    p.base = "b";
    // (Not tried as root where nobody cannot start the programs: a build
    // tree inside a directory only root may enter.)
    if (geteuid() != 0) {
      p.readOnlyDirectory = true;
      setups.push_back({p, dir + "/readonly", ""});
    } else if (userReachesThePrograms(65534, 65534)) {
      p.userId = 65534;
      setups.push_back({p, dir + "/readonly", ""});
    }
  }

  for (Setup& s : setups) {
    const Place& p = s.place;
    SCOPED_TRACE(std::string(p.what) + " (" + std::to_string(p.base.size()) + "-byte name)");
    if (!s.skipped.empty()) {
      if (inCi()) ADD_FAILURE() << s.skipped;
      printf("[ skipped  ] %s: %s\n", p.what, s.skipped.c_str());
      continue;
    }
    mkdir(s.where.c_str(), 0755);  // a mount point is there already
    std::string output = s.where + "/" + p.base + ".ASM";
    writeFile(s.where + "/" + p.base + ".A", text);
    writeFile(output, kOld);
    chmod(output.c_str(), 0666);
    if (!p.otherLink.empty()) {
      ASSERT_EQ(link(output.c_str(), (s.where + "/" + p.otherLink).c_str()), 0);
    }
    if (p.readOnlyDirectory) chmod(s.where.c_str(), 0555);
    std::set<std::string> before = entriesOf(s.where);
    struct stat was;
    ASSERT_EQ(stat(output.c_str(), &was), 0);

    BoundedOptions options;
    options.standardOutputFile = console + "/out";
    options.errorStreamFile = console + "/err";
    options.userId = p.userId;
    options.groupId = p.userId;
    options.environment = {{"TMPDIR", gathered}};
    for (bool complete : {false, true}) {
      SCOPED_TRACE(complete ? "a complete run" : "a run that fails (1 MiB of output allowed)");
      options.fileSizeLimitMb = complete ? kFileSizeLimitMb : 1;
      BoundedRun run = runBounded(s.where, {"-q", p.base}, options);
      EXPECT_EQ(entriesOf(s.where), before);
      EXPECT_EQ(entriesOf(gathered), std::set<std::string>());
      if (!complete || !p.roomForOutput) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errorStream, "Can't write " + p.base + ".ASM");
        EXPECT_EQ(readFile(output), kOld);
        if (!p.otherLink.empty()) {
          EXPECT_EQ(readFile(s.where + "/" + p.otherLink), kOld);
        }
        continue;
      }
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.errorStream, "");
      EXPECT_TRUE(readFile(output) == reference) << "the output differs from a plain run's";
      struct stat now;
      ASSERT_EQ(stat(output.c_str(), &now), 0);
      if (p.copied) {
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_uid, was.st_uid);
        EXPECT_EQ(now.st_mode & 07777, 0666u);
      }
      if (!p.otherLink.empty()) {
        EXPECT_EQ(now.st_nlink, 2u);
        EXPECT_TRUE(readFile(s.where + "/" + p.otherLink) == reference)
            << "the other name was split from the output";
      }
    }
  }
}

// A directory whose path leaves no room for a temporary's name, though the
// output's own fits: the output is made at the start, empty, the run's text
// gathered under $TMPDIR and copied over it at the end. A run that fails or
// is stopped removes the output it made.
TEST_F(NoTemporaryBeside, APathWithNoRoomForTheTemporarysName) {
  // 4,085 bytes: with "/x.ASM" within PATH_MAX, with "/.vorka-XXXXXX" not.
  std::string deep;
  while (deep.size() + 201 < 4085) deep += (deep.empty() ? "" : "/") + std::string(200, 'd');
  deep += "/" + std::string(4085 - deep.size() - 1, 'e');
  // The whole path is too long for the test's own calls: it goes there
  // one directory at a time.
  int at = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t from = 0; from < deep.size();) {
    size_t slash = deep.find('/', from);
    std::string part =
        deep.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    ASSERT_EQ(mkdirat(at, part.c_str(), 0755), 0);
    int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(at);
    at = next;
    ASSERT_GE(at, 0);
    from = slash == std::string::npos ? deep.size() : slash + 1;
  }
  auto present = [&](const char* name) { return faccessat(at, name, F_OK, 0) == 0; };
  const std::string text = source();
  int source = openat(at, "x.A", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(write(source, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(source);
  ASSERT_EQ(mkfifoat(at, "y.A", 0644), 0);
  std::string gathered = makeScratchDir();

  struct Case {
    const char* what;
    const char* name;
    long fileSizeLimitMb;
    int signal;  // sent once the output is there, its source a FIFO that stalls
  };
  const Case cases[] = {
      {"a run that fails (1 MiB of output allowed)", "x", 1, 0},
      {"a run that is stopped", "y", kFileSizeLimitMb, SIGTERM},
      {"a complete run", "x", kFileSizeLimitMb, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output = std::string(c.name) + ".ASM";
    BoundedOptions options;
    options.fileSizeLimitMb = c.fileSizeLimitMb;
    options.environment = {{"TMPDIR", gathered}};
    if (c.signal) {
      options.whileRunning = [&](int pid) {
        int writer = openat(at, "y.A", O_WRONLY | O_CLOEXEC);
        if (write(writer, text.data(), 4096) < 0) ADD_FAILURE() << "cannot feed the FIFO";
        for (int waited = 0; waited < 250 && !present(output.c_str()); ++waited)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(present(output.c_str())) << "the output was not made at the start";
        kill(pid, c.signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(writer);
      };
    }
    BoundedRun run = runBounded(dir, {"-q", deep + "/" + c.name}, options);
    EXPECT_EQ(entriesOf(gathered), std::set<std::string>());
    if (c.signal) {
      EXPECT_EQ(run.signal, c.signal);
      EXPECT_FALSE(present(output.c_str()));
    } else if (c.fileSizeLimitMb == 1) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.errorStream, "Can't write " + deep + "/" + output);
      EXPECT_FALSE(present(output.c_str()));
    } else {
      EXPECT_EQ(run.status, 0) << run.errorStream.substr(0, 100);
      struct stat st;
      ASSERT_EQ(fstatat(at, output.c_str(), &st, 0), 0);
      EXPECT_GT(st.st_size, static_cast<off_t>(text.size()));
    }
  }
  close(at);
}

}  // namespace
