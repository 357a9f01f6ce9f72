// SPDX-License-Identifier: LGPL-2.1-or-later
// Writes one recording (recording_format.h) from the recording backends as it happens: the header
// when the first card is seen (the lines before it wait for it), then every line the moment it is
// made, each in one write, so a process killed mid-command leaves a recording that replays up to its
// last exchange. A card seen later, or seen again with more to say (its own ids after a recovery),
// gets a "card" line. Safe to call from any thread: lines keep the order the calls were made in.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/hid.h"
#include "platform/recording/recording_format.h"

namespace torvel::recording {

class Recorder {
 public:
  // `report` hears, once, why the file could not be written; the command goes on regardless.
  using Report = std::function<void(const std::string& reason)>;
  Recorder(std::string path, std::string tool, std::string version, Report report);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // A card exchange with the device it went to (a HID path, a USB port path); numbered here.
  void Exchange(CardExchange exchange, const std::string& device);
  // Any other line: `fields` after "n" and "kind".
  void Note(const std::string& kind, nlohmann::ordered_json fields);

  // The cards the recording names, merged by port path (else serial) in the order first seen.
  void SeeHidCard(const HidInterfaceInfo& info);
  void SeeUsbDevice(std::uint16_t vendorId, std::uint16_t productId, const std::string& port);

  // Writes what still waits (a recording that never saw a card: the header and its lines) and closes
  // the file; later calls do nothing.
  void Finish();

 private:
  // After a card was added or changed: the header if none is written yet, else a card line.
  void Announce(const RecordedCard& card);
  void Put(std::string line);
  void Start();
  void Write(const std::string& line);

  std::string path_;
  std::string tool_;
  std::string version_;
  Report report_;
  std::mutex mutex_;
  int lines_ = 0;                     // lines numbered so far
  std::vector<std::string> waiting_;  // the lines before the header
  std::vector<RecordedCard> cards_;
  int fd_ = -1;
  bool started_ = false;  // the header is written (or could not be)
  bool finished_ = false;
};

}  // namespace torvel::recording
