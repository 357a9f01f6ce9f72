// SPDX-License-Identifier: LGPL-2.1-or-later
// The simulator's debug output channel: keeps every text in memory so tests can read it back.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_output.h"

namespace torvel::sim {

class CapturedDebugOutput : public DebugOutput {
 public:
  void Write(std::string_view text) override {
    std::lock_guard lock(mutex_);
    texts_.emplace_back(text);
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace torvel::sim
