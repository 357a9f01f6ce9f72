// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/status.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace torvel {
namespace {

TEST(Status, StepsNestOutwardAndOkStaysOk) {
  Status failure = Status::Failure("hidraw3: write: Broken pipe").InStep("page 0x0401").InStep("flash");
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(failure.kind(), StatusKind::Failed);
  EXPECT_EQ(failure.reason(), "flash: page 0x0401: hidraw3: write: Broken pipe");

  Status ok = Status::Ok().InStep("flash");
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.reason(), "");

  EXPECT_EQ(Status::Failure(StatusKind::Busy, "").InStep("erase").reason(), "erase");
}

TEST(Status, OsErrorTextNamesTheUnpluggedCardOnlyForItsErrors) {
  EXPECT_EQ(OsErrorText("hidraw3: write", EPIPE), "hidraw3: write: Broken pipe (device unplugged?)");
  EXPECT_EQ(OsErrorText("hidraw3: open", EACCES), "hidraw3: open: Permission denied");
}

}  // namespace
}  // namespace torvel
