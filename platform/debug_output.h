// SPDX-License-Identifier: LGPL-2.1-or-later
// Debug output channel: the few fixed texts that are written whatever the trace switch says
// ("Insert UVC device", the audio-input names, …). Invisible unless somebody looks for them.
#pragma once

#include <string_view>

namespace torvel {

class DebugOutput {
 public:
  virtual ~DebugOutput() = default;

  // Writes the text as given; callers supply their own line ends.
  virtual void Write(std::string_view text) = 0;
};

}  // namespace torvel
