// SPDX-License-Identifier: LGPL-2.1-or-later
// Ctrl+C and SIGTERM during torvelctl flash: before the first erase the card is left as it was; after
// it the command stops at the next page, takes the card out of flash writing mode and says what its
// flash holds; a second signal ends it at once, saying that the card is still in flash writing mode.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kStoppingNotice =
    "torvelctl: stopping at the next safe step to leave the card in a known state (interrupt again to stop at once)\n";

class FlashInterruptTest : public TorvelctlTest {
 protected:
  void SetUp() override {
    Init();
    image_ = DeviceImage(3004);  // 12 pages, one sector
    imagePath_ = dir_.path() + "/fw.img";
    WriteFile(imagePath_, image_);
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      Finish();
    }
  }

  // Starts `torvelctl ARGUMENTS…` on its own: stdout to a file, stderr through a pipe read below.
  void Start(std::vector<std::string> arguments) {
    std::vector<std::string> words{TORVELCTL_PATH, "--sim", dir_.path()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string outPath = dir_.path() + "/stdout.txt";
    child_ = fork();
    if (child_ == 0) {
      dup2(ends[1], STDERR_FILENO);
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      close(ends[0]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(ends[1]);
    errors_ = ends[0];
  }

  // Waits (up to a generous limit) until a request of the command waits at the card's hold.
  bool WaitsAtHold() {
    auto bus = Bus();
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!bus->WaitsAtHeldPage(1)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // Reads the command's stderr until it holds `text` (or the command closed it); an empty `text`
  // reads to its end.
  std::string ReadErrorsUntil(const std::string& text) {
    char buffer[512];
    while (text.empty() || errorText_.find(text) == std::string::npos) {
      ssize_t n = read(errors_, buffer, sizeof(buffer));
      if (n <= 0) break;
      errorText_.append(buffer, static_cast<std::size_t>(n));
    }
    return errorText_;
  }

  // Starts `torvelctl ARGUMENTS…` with `fault` holding the card, sends `signal` once the command waits
  // at the hold, and reads its stderr up to its notice that it is stopping.
  void InterruptAtHold(const std::string& fault, std::vector<std::string> arguments, int signal) {
    Fault(fault);
    Start(std::move(arguments));
    ASSERT_TRUE(WaitsAtHold());
    kill(child_, signal);
    ASSERT_NE(ReadErrorsUntil(kStoppingNotice).find(kStoppingNotice), std::string::npos) << errorText_;
  }

  // Waits for the command to end: its exit code, and its whole stderr.
  int Finish() {
    ReadErrorsUntil("");
    close(errors_);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Bytes Erased(std::size_t size) { return Bytes(size, 0xFF); }

  Bytes image_;
  std::string imagePath_;
  pid_t child_ = -1;
  int errors_ = -1;
  std::string errorText_;
};

// Stopped before the first erase, the card leaves flash writing mode with the firmware it had.
TEST_F(FlashInterruptTest, InterruptBeforeTheFirstEraseLeavesTheCardAsItWas) {
  ASSERT_EQ(Run("flash " + imagePath_).exitCode, 0);  // the card holds the image
  Bytes other = DeviceImage(2004);
  std::string otherPath = dir_.path() + "/other.img";
  WriteFile(otherPath, other);
  std::size_t wireBefore = Wire().size();

  ASSERT_NO_FATAL_FAILURE(InterruptAtHold("hold-flash-mode", {"flash", otherPath}, SIGINT));
  Fault("clear");  // the card takes the request to enter flash writing mode now

  EXPECT_EQ(Finish(), 130);
  EXPECT_TRUE(errorText_.ends_with("torvelctl: interrupted before anything was written: the card is as it was\n"))
      << errorText_;
  auto bus = Bus();
  EXPECT_FALSE(bus->InFlashMode(1));
  EXPECT_EQ(bus->ReadFlash(1, 0, image_.size()), image_);
  std::vector<std::string> wire = Wire();
  std::vector<std::string> sent(wire.begin() + static_cast<std::ptrdiff_t>(wireBefore), wire.end());
  // The settings kept for the history are read (bridge requests and replies) before flash mode.
  auto firstWrite = std::find_if(sent.begin(), sent.end(), [](const std::string& line) {
    return !line.starts_with("OUT 09 ") && !line.starts_with("IN 0a ");
  });
  EXPECT_EQ(std::vector<std::string>(firstWrite, sent.end()), (std::vector<std::string>{"FEAT 01 01", "FEAT 01 00"}));
}

// SIGTERM while a page is on its way: that page is written, no later one; the card leaves flash
// writing mode and is not reset, and the message says how far the file got.
TEST_F(FlashInterruptTest, TerminateMidWriteStopsAfterThePageAndSaysWhatTheCardHolds) {
  ASSERT_NO_FATAL_FAILURE(InterruptAtHold("hold-page 5", {"flash", imagePath_}, SIGTERM));
  Fault("clear");

  EXPECT_EQ(Finish(), 143);
  EXPECT_TRUE(errorText_.ends_with(
      "torvelctl: interrupted: the transfer stopped after writing 1536 of 3004 bytes, so the card's device image area "
      "(0x000000-0x03FFFF) holds no whole firmware now (" +
      imagePath_ +
      " is not on it); the card left flash writing "
      "mode and was not reset: it runs its present firmware until it restarts, so write the file again before then\n"))
      << errorText_;
  auto bus = Bus();
  EXPECT_FALSE(bus->InFlashMode(1));
  EXPECT_EQ(bus->ReadFlash(1, 0, 1536), Bytes(image_.begin(), image_.begin() + 1536));
  EXPECT_EQ(bus->ReadFlash(1, 1536, 0x10000 - 1536), Erased(0x10000 - 1536));
  std::vector<std::string> wire = Wire();
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(wire.back(), "FEAT 01 00");
  EXPECT_EQ(std::count_if(wire.begin(), wire.end(), [](const std::string& line) { return line.starts_with("OUT 04"); }),
            6);
  EXPECT_EQ(std::find(wire.begin(), wire.end(), "OUT 12 00"), wire.end());
}

// A second Ctrl+C while the job still waits ends the command at once: the card stays in flash
// writing mode, with the pages before the held one written, and the message says so.
TEST_F(FlashInterruptTest, SecondInterruptForcesTheExitAndSaysTheCardIsStillInFlashMode) {
  ASSERT_NO_FATAL_FAILURE(InterruptAtHold("hold-page 5", {"flash", imagePath_}, SIGINT));
  kill(child_, SIGINT);

  EXPECT_EQ(Finish(), 130);
  EXPECT_TRUE(
      errorText_.ends_with("torvelctl: forced to stop while writing: the card is still in flash writing mode and the "
                           "card's device image area "
                           "(0x000000-0x03FFFF) holds no whole firmware (1280 of 3004 bytes of " +
                           imagePath_ + " written); write the file again before the card restarts\n"))
      << errorText_;
  auto bus = Bus();
  EXPECT_TRUE(bus->InFlashMode(1));
  EXPECT_EQ(bus->ReadFlash(1, 0, 1280), Bytes(image_.begin(), image_.begin() + 1280));
  EXPECT_EQ(bus->ReadFlash(1, 1280, 256), Erased(256));
}

// recover is stopped the same way in its flash step: the restarted card leaves flash writing mode and
// keeps running the image from RAM, and the message says how to finish.
TEST_F(FlashInterruptTest, InterruptDuringRecoveryStopsItsFlashStepAfterThePage) {
  ASSERT_EQ(Run("sim brick " + dir_.path(), false).exitCode, 0);
  Bytes image = DeviceImage(24 + 4 * 25700);
  std::string path = dir_.path() + "/good.img";
  WriteFile(path, image);
  // The page is held in the flash step, after the RAM load and the card's restart.
  ASSERT_NO_FATAL_FAILURE(
      InterruptAtHold("hold-page 5", {"recover", path, "--vid", "VID_F", "--pid", "PID_F01"}, SIGINT));
  Fault("clear");

  EXPECT_EQ(Finish(), 130);
  EXPECT_TRUE(errorText_.ends_with(
      "torvelctl: interrupted: writing the card's flash: stopped after writing 1536 of 102824 bytes; the card left "
      "flash "
      "writing mode with its image area holding no whole firmware, and it runs the image from RAM until it restarts: "
      "write it with `torvelctl flash " +
      path + "` before then\n"))
      << errorText_;
  auto bus = Bus();
  EXPECT_FALSE(bus->InFlashMode(1));
  EXPECT_EQ(bus->ReadFlash(1, 0, 1536), Bytes(image.begin(), image.begin() + 1536));
  EXPECT_EQ(bus->ReadFlash(1, 1536, 256), Erased(256));
}

}  // namespace
}  // namespace torvel
