// The earlier output survives wherever it stands: where no temporary can be
// made beside it (a name that leaves no room for a longer one, a file
// system out of inodes, a directory the user may not write) and where the
// file has other hard links, the run's text is gathered elsewhere and copied
// over the file only once the run has completed. A run that fails before
// then leaves the file as it was, and nothing else in its directory.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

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
    if (geteuid() == 0)
      p.userId = 65534;
    else
      p.readOnlyDirectory = true;
    setups.push_back({p, dir + "/readonly", ""});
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

}  // namespace
