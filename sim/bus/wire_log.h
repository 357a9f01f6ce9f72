// SPDX-License-Identifier: LGPL-2.1-or-later
// The cards' wire logs: the lines of one bus call are collected and appended per card at its end.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace torvel::sim {

// Line texts, as the wire log writes them.
std::string OutLine(std::span<const std::uint8_t> report);
std::string FeatureLine(std::span<const std::uint8_t> report);
// `returned` empty: the card refused (the line ends after "->").
std::string InLine(std::uint8_t reportId, std::size_t length, std::span<const std::uint8_t> returned);
std::string EventLine(std::string_view word);
// "CTRL 40 a0 0000 4000 4 de ad be ef": request type and request, value and index, the length, and
// for a host-to-device request (type bit 7 clear) the data bytes.
std::string CtrlLine(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     std::span<const std::uint8_t> data);

class WireBatch {
 public:
  void Add(int card, const std::string& line);
  // Appends the collected lines to their cards' logs and forgets them. False when a log could not
  // be written (the remaining logs are still written); the first such failure of the process is
  // told on stderr, once.
  bool Flush(const std::string& directory);

 private:
  std::map<int, std::string> pending_;  // card → lines, each ending in '\n'
};

}  // namespace torvel::sim
