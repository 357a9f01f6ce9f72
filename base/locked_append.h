// SPDX-License-Identifier: LGPL-2.1-or-later
// Appending whole lines to a log that several processes write at once, bounded by rotation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvel {

struct RotatingLog {
  std::string path;         // "…/history.jsonl"
  std::string rotatedPath;  // "…/history.1.jsonl": the previous part, replaced at each rotation
  std::uint64_t rotateAt = 1024 * 1024;
};

// Appends `line` (ending in '\n') to the log under an exclusive flock of "<path>.lock", with one
// write, so readers and other writers never see a part of it. When the log would grow past rotateAt
// it is first renamed to rotatedPath. The folder is made when missing; only a regular file is
// written (a link in its place is refused). False with the reason in `reason` when any step failed.
bool AppendLogLine(const RotatingLog& log, std::string_view line, std::string* reason);

}  // namespace torvel
