// SPDX-License-Identifier: LGPL-2.1-or-later
// Debug output on Linux: syslog at debug priority. The journal keeps the lines, and nobody sees
// them unless they ask (journalctl -t uvc-torvel -p debug).
#include <syslog.h>

#include <climits>
#include <mutex>

#include "platform/linux/linux_backends.h"

namespace torvel::linux_backend {
namespace {

class SyslogOutput final : public DebugOutput {
 public:
  SyslogOutput() {
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("uvc-torvel", LOG_PID, LOG_USER); });
  }

  // The text is an argument, never the format: it may hold '%' (device names, paths).
  void Write(std::string_view text) override {
    int length = text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size());
    syslog(LOG_DEBUG, "%.*s", length, text.data());
  }
};

}  // namespace

std::unique_ptr<DebugOutput> CreateSyslogOutput() { return std::make_unique<SyslogOutput>(); }

}  // namespace torvel::linux_backend
