// SPDX-License-Identifier: LGPL-2.1-or-later
// Process services on Linux: named locks as flocked files in the user's runtime directory, programs
// started with fork and execv, and SIGTERM/SIGINT turned into bytes on a pipe.
//
// A flock belongs to an open file description, so every hold opens its file anew (two holds in one
// process exclude each other) and the kernel drops a hold when its holder dies. Every descriptor is
// opened close-on-exec, so a started program never inherits a lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

// A lock's file name: letters, digits, '.', '-' and '_' stay, anything else becomes '_', so a name
// never reaches outside the directory.
std::string FileNameOf(std::string_view name) {
  std::string file;
  for (char c : name) {
    bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    file += plain ? c : '_';
  }
  return file;
}

// Made (0700) when missing; refused when it is a link, another user's, or writable by others: in a
// shared temp folder anybody could have put it there first.
Status PrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Status::Failure(OsErrorText("mkdir " + path, errno));
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return Status::Failure(OsErrorText(path, errno));
  if (!S_ISDIR(info.st_mode)) return Status::Failure(path + " is not a directory");
  if (info.st_uid != geteuid()) return Status::Failure(path + " belongs to another user");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Status::Failure(path + " is writable by other users");
  return Status::Ok();
}

// The session's runtime directory (private to the user by definition); without one, a private folder
// with the user id in its name in the temp folder.
std::string DefaultLockDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  return (temp / ("uvc-torvel-" + std::to_string(getuid()))).string();
}

class FlockHold final : public ProcessLockHold {
 public:
  explicit FlockHold(int fd) : fd_(fd) {}
  ~FlockHold() override { close(fd_); }  // the description's only descriptor: closing it releases the flock
  FlockHold(const FlockHold&) = delete;
  FlockHold& operator=(const FlockHold&) = delete;

 private:
  int fd_;
};

// Self-pipe of the termination signals; the handler only writes one byte.
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

class LinuxProcessServices final : public ProcessServices {
 public:
  explicit LinuxProcessServices(std::string directory) : directory_(std::move(directory)) {}

  std::unique_ptr<ProcessLockHold> TryLock(std::string_view name, Status* why) override {
    return Take(name, LOCK_EX | LOCK_NB, why);
  }

  std::unique_ptr<ProcessLockHold> Lock(std::string_view name, Status* why) override {
    return Take(name, LOCK_EX, why);
  }

  Status StartProcess(const std::string& program, const std::vector<std::string>& arguments) override {
    // Everything the child needs is built before the fork: after it, only execv and _exit run.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return Status::Failure(OsErrorText("fork", errno));
    if (pid == 0) {
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    return Status::Ok();
  }

  // The running executable's path, so the new process has its name; the kernel's own link when the
  // file has gone (replaced by an update), since that still starts this program.
  std::string SelfExecutable() override {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || access(path.c_str(), X_OK) != 0) return "/proc/self/exe";
    return path.string();
  }

  int TerminationSignalDescriptor(Status* why) override {
    if (signalPipe[0] >= 0) return signalPipe[0];
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      *why = Status::Failure(OsErrorText("pipe2", errno));
      return -1;
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT}) {
      if (sigaction(signal, &action, nullptr) != 0) {
        *why = Status::Failure(OsErrorText("sigaction", errno));
        return -1;
      }
    }
    // A trace line written to a standard error nobody reads any more must not end the process on its
    // way to a clean close: the write fails with EPIPE instead.
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
      *why = Status::Failure(OsErrorText("signal SIGPIPE", errno));
      return -1;
    }
    return signalPipe[0];
  }

  void DrainTerminationSignals() override {
    char bytes[64];
    while (signalPipe[0] >= 0 && read(signalPipe[0], bytes, sizeof(bytes)) > 0) {
    }
  }

 private:
  std::unique_ptr<ProcessLockHold> Take(std::string_view name, int operation, Status* why) {
    Status ignored;
    Status& out = why != nullptr ? *why : ignored;
    out = PrivateDirectory(directory_);
    if (!out.ok()) return nullptr;
    std::string path = directory_ + "/" + FileNameOf(name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      out = Status::Failure(OsErrorText("open " + path, errno));
      return nullptr;
    }
    int result;
    do {
      result = flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      int failure = errno;
      close(fd);
      out = failure == EWOULDBLOCK ? Status::Failure(StatusKind::Busy, path + " is held by another process")
                                   : Status::Failure(OsErrorText("flock " + path, failure));
      return nullptr;
    }
    return std::make_unique<FlockHold>(fd);
  }

  std::string directory_;
};

}  // namespace

std::unique_ptr<ProcessServices> CreateProcessServices(std::string lockDirectory) {
  return std::make_unique<LinuxProcessServices>(std::move(lockDirectory));
}

std::unique_ptr<ProcessServices> CreateProcessServices() { return CreateProcessServices(DefaultLockDirectory()); }

}  // namespace torvel::linux_backend
