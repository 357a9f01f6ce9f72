// The Linux card locks: flocked files under $XDG_RUNTIME_DIR (or this user's folder in the temp
// folder), one holder at a time per card, in one process or several, with the holder's pid named.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

namespace fs = std::filesystem;

std::string BusyText(int pid) { return "card busy (pid " + std::to_string(pid) + ")"; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
                                     CardLockRefusal* refusal = nullptr) {
    CardLockRefusal ignored;
    return locks.TryLock(key, mode, refusal != nullptr ? refusal : &ignored);
  }

  fs::path root_;
};

TEST_F(CardLockFilesTest, TwoHoldersOfOneCardInOneProcessExcludeEachOtherUntilReleased) {
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", root_.string());
  std::unique_ptr<CardLocks> locks = CreateCardLocks();
  const fs::path file = root_ / "uvc-torvel" / "card-1-2.3.lock";

  std::unique_ptr<CardLockHold> job = Lock(*locks, "1-2.3", CardLockMode::Job);
  ASSERT_TRUE(job);
  EXPECT_EQ(ReadText(file), std::to_string(getpid()) + "\n");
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
  EXPECT_EQ(ReadText(file), "") << "no pid is left behind to name a holder that has gone";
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
    std::unique_ptr<CardLockHold> hold = locks->TryLock("1-7", CardLockMode::Job, nullptr);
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
