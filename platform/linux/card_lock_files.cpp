// SPDX-License-Identifier: LGPL-2.1-or-later
// Card locks as flocks: on the card's device node, which every writer of the card can open whoever
// runs it (another user, root through sudo), and on "card-<key>.lock" in one private directory,
// which also covers what has no node (a card in its boot loader, a simulated card). A flock belongs
// to an open file description, so every hold opens its files anew: two holds in one process exclude
// each other as two processes do, and the kernel drops a hold when its holder dies. A refusal names
// the holder the kernel lists, while it lives.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/status.h"
#include "platform/linux/flock_holder.h"
#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

std::string OsError(const std::string& what, int error) { return what + ": " + SystemErrorText(error); }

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

std::string BusyText(int pid) { return pid > 0 ? "card busy (pid " + std::to_string(pid) + ")" : "card busy"; }

// Flocks `fd` for `mode` without waiting; closes it when refused, with the reason in `out`.
bool FlockOrRefuse(int fd, const std::string& path, CardLockMode mode, CardLockRefusal& out) {
  if (flock(fd, (mode == CardLockMode::Job ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
  int failure = errno;
  if (failure == EWOULDBLOCK) {
    out.busy = true;
    out.holderPid = ExclusiveFlockHolder(fd);
    out.text = BusyText(out.holderPid);
  } else {
    out.text = "cannot lock the card: " + OsError("flock " + path, failure);
  }
  close(fd);
  return false;
}

// The node is only opened, never read or written; non-blocking, so that nothing standing in its
// place can hold the caller in open().
int OpenNode(const std::string& node, CardLockRefusal& out) {
  int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) out.text = "cannot lock the card: " + OsError("open " + node, errno);
  return fd;
}

class FlockHold final : public CardLockHold {
 public:
  explicit FlockHold(std::vector<int> fds) : fds_(std::move(fds)) {}
  // Closing a description's only descriptor releases its flock.
  ~FlockHold() override {
    for (int fd : fds_) close(fd);
  }
  FlockHold(const FlockHold&) = delete;
  FlockHold& operator=(const FlockHold&) = delete;

 private:
  std::vector<int> fds_;
};

class FlockCardLocks final : public CardLocks {
 public:
  FlockCardLocks(std::string directory, CardNodes nodes) : directory_(std::move(directory)), nodes_(nodes) {}

  std::unique_ptr<CardLockHold> TryLock(const CardLockTarget& card, CardLockMode mode,
                                        CardLockRefusal* refusal) override {
    CardLockRefusal ignored;
    CardLockRefusal& out = refusal != nullptr ? *refusal : ignored;
    out = {};
    std::vector<int> fds;
    if (nodes_ == CardNodes::Locked && !card.node.empty()) {
      int fd = OpenNode(card.node, out);
      if (fd < 0 || !FlockOrRefuse(fd, card.node, mode, out)) return nullptr;
      fds.push_back(fd);
    }
    int fd = LockFile(card.key, mode, out);
    if (fd < 0) {
      for (int held : fds) close(held);
      return nullptr;
    }
    fds.push_back(fd);
    return std::make_unique<FlockHold>(std::move(fds));
  }

  Status CheckFolder(std::string* folder) override {
    if (folder != nullptr) *folder = directory_;
    std::string error;
    if (!PrivateDirectory(directory_, &error)) return Status::Failure(error);
    if (access(directory_.c_str(), W_OK | X_OK) != 0) return Status::Failure(OsError(directory_, errno));
    return Status::Ok();
  }

 private:
  // The flocked descriptor of the key's file, or -1 with the reason in `out`.
  int LockFile(const std::string& key, CardLockMode mode, CardLockRefusal& out) {
    std::string error;
    if (!PrivateDirectory(directory_, &error)) {
      out.text = "cannot lock the card: " + error;
      return -1;
    }
    std::string path = directory_ + "/" + FileNameOf(key);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      out.text = "cannot lock the card: " + OsError("open " + path, errno);
      return -1;
    }
    return FlockOrRefuse(fd, path, mode, out) ? fd : -1;
  }

  std::string directory_;
  CardNodes nodes_;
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

std::unique_ptr<CardLocks> CreateCardLocks(std::string directory, CardNodes nodes) {
  return std::make_unique<FlockCardLocks>(std::move(directory), nodes);
}

std::unique_ptr<CardLocks> CreateCardLocks() { return CreateCardLocks(RuntimeLockDirectory(), CardNodes::Locked); }

}  // namespace torvel::linux_backend
