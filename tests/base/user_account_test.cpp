// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/user_account.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace torvel {
namespace {

// Sets an environment variable (or removes it, for nullopt) for one test and puts it back after.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string because the setenv or unsetenv below may invalidate the pointer from
    // getenv. The name itself is kept only as a pointer and must outlive the object.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnvironment() {
    // An empty optional means the variable was not set before, so it is removed again, not set to
    // an empty value.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // A copy would restore the variable a second time.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserAccount, WithoutTheLoginsVariablesTheAccountDatabaseNamesTheUser) {
  const passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  ScopedEnvironment user("USER", std::nullopt), logname("LOGNAME", std::nullopt), home("HOME", std::nullopt);
  EXPECT_EQ(AccountName(), entry->pw_name);
  EXPECT_EQ(HomeDirectory(), entry->pw_dir);
}

TEST(UserAccount, TheEnvironmentSaysFirstButARelativeHomeIsNotAHome) {
  const passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  {
    // LOGNAME is left as it is, since USER is asked first. The block's end restores both variables
    // before the next set is applied.
    ScopedEnvironment user("USER", "technician"), home("HOME", "/srv/bench");
    EXPECT_EQ(AccountName(), "technician");
    EXPECT_EQ(HomeDirectory(), "/srv/bench");
  }
  // With USER removed, LOGNAME decides the name; the relative HOME is passed over for the account
  // database's directory.
  ScopedEnvironment user("USER", std::nullopt), logname("LOGNAME", "shift2"), home("HOME", "relative/home");
  EXPECT_EQ(AccountName(), "shift2");
  EXPECT_EQ(HomeDirectory(), entry->pw_dir);
}

}  // namespace
}  // namespace torvel
