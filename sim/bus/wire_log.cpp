// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/bus/wire_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/hex.h"
#include "base/regular_file.h"
#include "base/status.h"
#include "sim/bus/bus_directory.h"

namespace torvel::sim {
namespace {

// Formats wire log lines and appends them to each card's log. The line functions only build text;
// WireBatch::Add gathers it per card in memory, and Flush passes each card's text to AppendToFile
// and then empties the batch. A failed append comes back to the caller as false, and reaches
// stderr once per process through WarnOnce.
std::string Prefixed(std::string_view word, std::span<const std::uint8_t> bytes) {
  std::string line(word);
  if (!bytes.empty()) line += " " + HexBytes(bytes);
  return line;
}

// Fails with the reason when the lines could not all be appended.
Status AppendToFile(const std::string& path, const std::string& text) {
  std::string reason;
  int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, &reason);
  if (fd < 0) return Status::Failure(reason);
  int error = 0;
  // write may take only part of the text, so the loop goes on from `done`. An interrupted call is
  // repeated; a write of nothing counts as EIO, as retrying it could loop forever.
  for (std::size_t done = 0; done < text.size() && error == 0;) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = wrote < 0 ? errno : EIO;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  // close can report a late write error, which counts only when no earlier error explains the
  // failure.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return Status::Failure(path + ": " + SystemErrorText(error));
  return {};
}

// A log that cannot be written is told once per process: the cards go on working, and a warning per
// request would bury everything else the program prints.
void WarnOnce(const std::string& reason) {
  static std::atomic<bool> warned{false};
  // exchange returns the old value, so of several threads failing together exactly one prints.
  if (warned.exchange(true)) return;
  std::fprintf(stderr,
               "warning: the simulated cards' wire log cannot be written (%s); further failures are not reported\n",
               reason.c_str());
}

}  // namespace

std::string OutLine(std::span<const std::uint8_t> report) { return Prefixed("OUT", report); }

std::string FeatureLine(std::span<const std::uint8_t> report) { return Prefixed("FEAT", report); }

// `length` is logged as given and may differ from the number of bytes in `returned`.
std::string InLine(std::uint8_t reportId, std::size_t length, std::span<const std::uint8_t> returned) {
  const std::uint8_t id[] = {reportId};
  std::string line = "IN " + HexBytes(id) + " " + std::to_string(length) + " ->";
  if (!returned.empty()) line += " " + HexBytes(returned);
  return line;
}

std::string EventLine(std::string_view word) { return "EVENT " + std::string(word); }

std::string CtrlLine(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     std::span<const std::uint8_t> data) {
  // The longest head is 41 characters, with a 20-digit size, so 48 bytes hold it and its
  // terminator.
  char head[48];
  std::snprintf(head, sizeof(head), "CTRL %02x %02x %04x %04x %zu", requestType, request, value, index, data.size());
  std::string line = head;
  bool hostToDevice = (requestType & 0x80) == 0;
  if (hostToDevice && !data.empty()) line += " " + HexBytes(data);
  return line;
}

void WireBatch::Add(int card, const std::string& line) {
  std::string& lines = pending_[card];
  lines += line;
  lines += '\n';
}

bool WireBatch::Flush(const std::string& directory) {
  bool ok = true;
  for (const auto& [card, lines] : pending_) {
    Status appended = AppendToFile(WireLogPath(directory, card), lines);
    if (appended.ok()) continue;
    WarnOnce(appended.reason());
    ok = false;
  }
  // Lines that could not be written are dropped too, not kept for the next Flush.
  pending_.clear();
  return ok;
}

}  // namespace torvel::sim
