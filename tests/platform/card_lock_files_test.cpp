// SPDX-License-Identifier: LGPL-2.1-or-later
// The Linux card locks: flocked files under $XDG_RUNTIME_DIR (or this user's folder in the temp
// folder) and the card's device node, one holder at a time per card, in one process or several,
// with a living holder's pid named.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

namespace fs = std::filesystem;

std::string BusyText(int pid) { return "card busy (pid " + std::to_string(pid) + ")"; }

// Another process holding a lock until it is killed: no destructor runs, only the kernel can
// release what it holds.
class HolderProcess {
 public:
  // Starts the process; true once `take` has given it its hold.
  bool Start(const std::function<std::unique_ptr<CardLockHold>()>& take) {
    int held[2];
    if (pipe(held) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      std::unique_ptr<CardLockHold> hold = take();
      char byte = hold ? 'y' : 'n';
      if (write(held[1], &byte, 1) != 1) _exit(2);
      for (;;) pause();
    }
    close(held[1]);
    char byte = 0;
    bool given = pid_ > 0 && read(held[0], &byte, 1) == 1 && byte == 'y';
    close(held[0]);
    return given;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  ~HolderProcess() { Kill(); }
  int pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// Sets an environment variable for the length of a test.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class CardLockFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "torvel-locks-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::unique_ptr<CardLockHold> Lock(CardLocks& locks, const std::string& key, CardLockMode mode,
                                     CardLockRefusal* refusal = nullptr, const std::string& node = {}) {
    CardLockRefusal ignored;
    return locks.TryLock({key, node}, mode, refusal != nullptr ? refusal : &ignored);
  }

  fs::path root_;
};

TEST_F(CardLockFilesTest, TwoHoldersOfOneCardInOneProcessExcludeEachOtherUntilReleased) {
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", root_.string());
  std::unique_ptr<CardLocks> locks = CreateCardLocks();
  const fs::path file = root_ / "uvc-torvel" / "card-1-2.3.lock";

  std::unique_ptr<CardLockHold> job = Lock(*locks, "1-2.3", CardLockMode::Job);
  ASSERT_TRUE(job);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::status(root_ / "uvc-torvel").permissions() & fs::perms::all, fs::perms::owner_all);

  for (CardLockMode mode : {CardLockMode::Job, CardLockMode::Write}) {
    CardLockRefusal refusal;
    EXPECT_EQ(Lock(*locks, "1-2.3", mode, &refusal), nullptr);
    EXPECT_TRUE(refusal.busy);
    EXPECT_EQ(refusal.holderPid, getpid());
    EXPECT_EQ(refusal.text, BusyText(getpid()));
  }
  EXPECT_TRUE(Lock(*locks, "1-2.4", CardLockMode::Job)) << "another card is free";

  job.reset();
  std::unique_ptr<CardLockHold> write = Lock(*locks, "1-2.3", CardLockMode::Write);
  ASSERT_TRUE(write);
  EXPECT_TRUE(Lock(*locks, "1-2.3", CardLockMode::Write)) << "writes go side by side";
  CardLockRefusal refusal;
  EXPECT_EQ(Lock(*locks, "1-2.3", CardLockMode::Job, &refusal), nullptr) << "but keep a job out";
  EXPECT_EQ(refusal.text, "card busy");
  write.reset();
  EXPECT_TRUE(Lock(*locks, "1-2.3", CardLockMode::Job));
}

// A holder in another process is named, and its lock goes when the process dies without releasing.
TEST_F(CardLockFilesTest, AHolderInAnotherProcessIsNamedAndItsDeathReleasesTheCard) {
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", root_.string());
  std::unique_ptr<CardLocks> locks = CreateCardLocks();
  int held[2], done[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<CardLockHold> hold = locks->TryLock({"1-7", {}}, CardLockMode::Job, nullptr);
    char byte = hold ? 'y' : 'n';
    if (write(held[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1) _exit(2);
    _exit(0);  // no destructor runs: only the kernel can release the lock
  }
  char byte = 0;
  ASSERT_EQ(read(held[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  CardLockRefusal refusal;
  EXPECT_EQ(Lock(*locks, "1-7", CardLockMode::Job, &refusal), nullptr);
  EXPECT_EQ(refusal.holderPid, child);
  EXPECT_EQ(refusal.text, BusyText(child));

  ASSERT_EQ(write(done[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(Lock(*locks, "1-7", CardLockMode::Job));
  for (int fd : {held[0], held[1], done[0], done[1]}) close(fd);
}

// A job killed outright leaves no trace that could name it: while a register write holds the card,
// a refused job hears only that the card is busy.
TEST_F(CardLockFilesTest, AKilledJobHolderIsNotNamedOnceItHasGone) {
  std::unique_ptr<CardLocks> locks = CreateCardLocks((root_ / "locks").string());
  HolderProcess job;
  ASSERT_TRUE(job.Start([&] { return locks->TryLock({"1-7", {}}, CardLockMode::Job, nullptr); }));
  const int killed = job.pid();
  job.Kill();

  std::unique_ptr<CardLockHold> write = Lock(*locks, "1-7", CardLockMode::Write);
  ASSERT_TRUE(write);
  CardLockRefusal refusal;
  EXPECT_EQ(Lock(*locks, "1-7", CardLockMode::Job, &refusal), nullptr);
  EXPECT_TRUE(refusal.busy);
  EXPECT_EQ(refusal.holderPid, 0) << "pid " << killed << " has ended";
  EXPECT_EQ(refusal.text, "card busy");
}

// Two users each have their own lock folder; the card's node is what they share. A plain file
// stands in for /dev/hidrawN: flock treats both alike.
TEST_F(CardLockFilesTest, TheCardsNodeKeepsOutHoldersOfAnotherUserUntilTheHolderDies) {
  const std::string node = (root_ / "hidraw3").string();
  std::ofstream(node).put('\0');
  std::unique_ptr<CardLocks> mine = CreateCardLocks((root_ / "mine").string(), CardNodes::Locked);
  std::unique_ptr<CardLocks> theirs = CreateCardLocks((root_ / "theirs").string(), CardNodes::Locked);

  HolderProcess holder;
  ASSERT_TRUE(holder.Start([&] { return theirs->TryLock({"1-2", node}, CardLockMode::Job, nullptr); }));
  for (CardLockMode mode : {CardLockMode::Job, CardLockMode::Write}) {
    CardLockRefusal refusal;
    EXPECT_EQ(Lock(*mine, "1-2", mode, &refusal, node), nullptr);
    EXPECT_TRUE(refusal.busy);
    EXPECT_EQ(refusal.holderPid, holder.pid());
    EXPECT_EQ(refusal.text, BusyText(holder.pid()));
  }

  holder.Kill();
  std::unique_ptr<CardLockHold> job = Lock(*mine, "1-2", CardLockMode::Job, nullptr, node);
  EXPECT_TRUE(job) << "the kernel freed the node when its holder died";
  CardLockRefusal refusal;
  EXPECT_EQ(Lock(*theirs, "1-2", CardLockMode::Write, &refusal, node), nullptr);
  EXPECT_EQ(refusal.text, BusyText(getpid()));

  // The simulator's locks ignore nodes: its cards' paths are no files.
  std::unique_ptr<CardLocks> simulated = CreateCardLocks((root_ / "sim").string());
  EXPECT_TRUE(Lock(*simulated, "1-2", CardLockMode::Job, nullptr, node));
}

TEST_F(CardLockFilesTest, ANodeThatCannotBeOpenedIsTheReasonNoLockIsGiven) {
  std::unique_ptr<CardLocks> locks = CreateCardLocks((root_ / "locks").string(), CardNodes::Locked);
  const std::string node = (root_ / "hidraw9").string();
  CardLockRefusal refusal;
  EXPECT_EQ(Lock(*locks, "1-2", CardLockMode::Job, &refusal, node), nullptr);
  EXPECT_FALSE(refusal.busy);
  EXPECT_EQ(refusal.text, "cannot lock the card: open " + node + ": No such file or directory");
}

TEST_F(CardLockFilesTest, WithoutARuntimeDirectoryTheTempFolderHoldsAFolderOfThisUser) {
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnvironment temp("TMPDIR", root_.string());
  std::unique_ptr<CardLocks> locks = CreateCardLocks();
  ASSERT_TRUE(Lock(*locks, "1-1", CardLockMode::Job));
  EXPECT_TRUE(fs::exists(root_ / ("uvc-torvel-" + std::to_string(getuid())) / "card-1-1.lock"));
}

// In a shared folder anybody may have made the lock folder first: such a folder is not used.
TEST_F(CardLockFilesTest, AFolderThatIsALinkOrOpenToOthersIsRefusedWithTheReason) {
  fs::create_directory(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "uvc-torvel-link");
  fs::create_directory(root_ / "uvc-torvel-shared");
  fs::permissions(root_ / "uvc-torvel-shared", fs::perms::all);
  struct Case {
    const char* folder;
    const char* reason;
  } cases[] = {
      {"uvc-torvel-link", "is not a directory"},
      {"uvc-torvel-shared", "is writable by other users"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CardLocks> locks = CreateCardLocks((root_ / c.folder).string());
    CardLockRefusal refusal;
    EXPECT_EQ(Lock(*locks, "1-1", CardLockMode::Job, &refusal), nullptr) << c.folder;
    EXPECT_FALSE(refusal.busy);
    EXPECT_EQ(refusal.text, "cannot lock the card: " + (root_ / c.folder).string() + " " + c.reason);
  }
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

TEST_F(CardLockFilesTest, AKeyNeverNamesAFileOutsideTheFolder) {
  std::unique_ptr<CardLocks> locks = CreateCardLocks((root_ / "locks").string());
  ASSERT_TRUE(Lock(*locks, "../../serial/with spaces", CardLockMode::Job));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / "locks")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"card-.._.._serial_with_spaces.lock"});
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace torvel::linux_backend
