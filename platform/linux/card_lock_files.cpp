// Card locks as flocked files in one private directory, "card-<key>.lock" per card. A flock belongs
// to an open file description, so every hold opens the file anew: two holds in one process exclude
// each other as two processes do, and the kernel drops a hold when its holder dies. A job holder
// writes its process id into the file, so that a refused caller can name it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

std::string OsError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Letters, digits, '.', '-' and '_' stay; anything else (a '/' in a serial) becomes '_', so a key
// never names a file outside the directory.
std::string FileNameOf(std::string_view key) {
  std::string name = "card-";
  for (char c : key) {
    bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
    name += plain ? c : '_';
  }
  return name + ".lock";
}

// Made (0700) when missing. One that is a link, another user's, or writable by others is refused:
// in a shared temp folder anybody could have put it there first.
bool PrivateDirectory(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = OsError("cannot create " + path, errno);
    return false;
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    *error = OsError(path, errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *error = path + " is not a directory";
  } else if (info.st_uid != geteuid()) {
    *error = path + " belongs to another user";
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *error = path + " is writable by other users";
  } else {
    return true;
  }
  return false;
}

bool Empty(int fd) { return ftruncate(fd, 0) == 0; }

// A failed write only costs a refusal its pid; the lock holds all the same.
bool RecordPid(int fd) {
  std::string text = std::to_string(getpid()) + "\n";
  return Empty(fd) && pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

int RecordedPid(int fd) {
  char text[32] = {};
  ssize_t length = pread(fd, text, sizeof(text) - 1, 0);
  int pid = 0;
  if (length <= 0 || std::from_chars(text, text + length, pid).ec != std::errc()) return 0;
  return pid > 0 ? pid : 0;
}

std::string BusyText(int pid) { return pid > 0 ? "card busy (pid " + std::to_string(pid) + ")" : "card busy"; }

class FileHold final : public CardLockHold {
 public:
  FileHold(int fd, bool recordsPid) : fd_(fd), recordsPid_(recordsPid) {}
  // The pid goes first, so no refusal names a holder that has gone; closing the description's only
  // descriptor releases the flock.
  ~FileHold() override {
    if (recordsPid_) Empty(fd_);
    close(fd_);
  }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

 private:
  int fd_;
  bool recordsPid_;
};

class FileCardLocks final : public CardLocks {
 public:
  explicit FileCardLocks(std::string directory) : directory_(std::move(directory)) {}

  std::unique_ptr<CardLockHold> TryLock(std::string_view key, CardLockMode mode, CardLockRefusal* refusal) override {
    CardLockRefusal ignored;
    CardLockRefusal& out = refusal != nullptr ? *refusal : ignored;
    out = {};
    std::string error;
    if (!PrivateDirectory(directory_, &error)) {
      out.text = "cannot lock the card: " + error;
      return nullptr;
    }
    std::string path = directory_ + "/" + FileNameOf(key);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      out.text = "cannot lock the card: " + OsError("open " + path, errno);
      return nullptr;
    }
    bool job = mode == CardLockMode::Job;
    if (flock(fd, (job ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      int failure = errno;
      if (failure == EWOULDBLOCK) {
        out.busy = true;
        out.holderPid = RecordedPid(fd);
        out.text = BusyText(out.holderPid);
      } else {
        out.text = "cannot lock the card: " + OsError("flock " + path, failure);
      }
      close(fd);
      return nullptr;
    }
    if (job) RecordPid(fd);
    return std::make_unique<FileHold>(fd, job);
  }

 private:
  std::string directory_;
};

// $XDG_RUNTIME_DIR/uvc-torvel when the session has a runtime directory, else a folder of this user
// in the temp folder.
std::string RuntimeLockDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
    return std::string(runtime) + "/uvc-torvel";
  }
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  return (temp / ("uvc-torvel-" + std::to_string(getuid()))).string();
}

}  // namespace

std::unique_ptr<CardLocks> CreateCardLocks(std::string directory) {
  return std::make_unique<FileCardLocks>(std::move(directory));
}

std::unique_ptr<CardLocks> CreateCardLocks() { return CreateCardLocks(RuntimeLockDirectory()); }

}  // namespace torvel::linux_backend
