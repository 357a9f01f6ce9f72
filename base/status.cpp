// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/status.h"

#include <cerrno>
#include <cstring>

namespace torvel {

Status Status::InStep(std::string_view step) const {
  if (ok() || step.empty()) return *this;
  if (reason_.empty()) return Status(kind_, std::string(step));
  return Status(kind_, std::string(step) + ": " + reason_);
}

std::string SystemErrorText(int error) {
  char buffer[128];
  return ::strerror_r(error, buffer, sizeof(buffer));  // the GNU form: the text, in buffer or a constant
}

std::string OsErrorText(std::string_view what, int error) {
  std::string text(what);
  text += ": ";
  text += SystemErrorText(error);
  if (error == EPIPE || error == ENODEV || error == ENOENT || error == ESHUTDOWN) text += " (device unplugged?)";
  return text;
}

}  // namespace torvel
