// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace torvel {
namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The effective user's entry in the account database; nullopt when it has none.
std::optional<passwd> AccountEntry(std::vector<char>& storage) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  storage.resize(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, storage.data(), storage.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace

std::string AccountName() {
  for (const char* name : {"USER", "LOGNAME"}) {
    if (std::string value = EnvironmentValue(name); !value.empty()) return value;
  }
  std::vector<char> storage;
  if (std::optional<passwd> entry = AccountEntry(storage); entry && entry->pw_name != nullptr) return entry->pw_name;
  return std::to_string(::geteuid());
}

std::string HomeDirectory() {
  if (std::string home = EnvironmentValue("HOME"); home.starts_with('/')) return home;
  std::vector<char> storage;
  if (std::optional<passwd> entry = AccountEntry(storage); entry && entry->pw_dir != nullptr) return entry->pw_dir;
  return {};
}

}  // namespace torvel
