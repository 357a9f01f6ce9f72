// The cards' wire logs: the lines of one bus call are collected and appended per card at its end.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace torvel::sim {

std::string CardDirectory(const std::string& directory, int card);

// Line texts, as the wire log writes them.
std::string OutLine(std::span<const std::uint8_t> report);
std::string FeatureLine(std::span<const std::uint8_t> report);
// `returned` empty: the card refused (the line ends after "->").
std::string InLine(std::uint8_t reportId, std::size_t length, std::span<const std::uint8_t> returned);
std::string EventLine(std::string_view word);

class WireBatch {
 public:
  void Add(int card, std::string line);
  // Appends the collected lines to their cards' logs and forgets them. False when a log could not
  // be written (the remaining logs are still written).
  bool Flush(const std::string& directory);

 private:
  std::map<int, std::string> pending_;  // card → lines, each ending in '\n'
};

}  // namespace torvel::sim
