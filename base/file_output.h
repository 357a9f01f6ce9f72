// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing a whole file so that a failure is noticed and never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace torvel {

// How far WriteWholeFile takes the bytes before it returns: to the disk (fsync: the file survives a
// power cut), or to the system (it survives the writing process, not a power cut). The second is for
// scratch state rewritten many times a second, such as the simulator's, where a flush per write costs
// far more than it protects.
enum class Durability { Disk, System };

// Writes all of `bytes` to the open descriptor `fd`, going on after interrupted and partial writes;
// false with errno set when a write failed.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);

// Who chose the file, and so what a link or a special file in its place means.
enum class FileRole {
  // A file the person named: taken as a shell redirection takes it. A symbolic link is followed and
  // its target replaced; a device such as /dev/null or a FIFO is written in place.
  Output,
  // A file this program keeps: only a regular file (or none) is replaced. A symbolic link, a FIFO or
  // a device in its place is refused and left as it is.
  State,
};

// Writes `bytes` as the whole content of `path`. A regular file (or a new one) is written to a
// temporary file beside it, flushed as `durability` says and renamed over `path`, so readers see the
// old file or the new one, never a part. The new file keeps the permissions of the one it replaces; as
// a new file, another hard link of the old one keeps the old content. What is done with anything else
// in its place `role` says. Every write and the close are checked: false with the reason
// ("<path>: No space left on device") in `reason` when any step failed; then `path` is unchanged
// (or, written in place, holds what it took).
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string* reason,
                    Durability durability = Durability::Disk, FileRole role = FileRole::Output);

// The same for content too large to hold at once: `writeContent` writes it to the descriptor it is
// given (with WriteAll) and returns false, errno set, when a write failed.
bool WriteWholeFileFrom(const std::string& path, const std::function<bool(int fd)>& writeContent, std::string* reason,
                        Durability durability = Durability::Disk, FileRole role = FileRole::Output);

}  // namespace torvel
