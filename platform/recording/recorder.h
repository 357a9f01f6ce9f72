// SPDX-License-Identifier: LGPL-2.1-or-later
// Collects the lines of one recording (recording_format.h) from the recording backends and writes
// the file when the last of them lets go. Safe to call from any thread: lines keep the order the
// calls were made in.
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

  // The cards the header names, merged by port path (else serial) in the order first seen.
  void SeeHidCard(const HidInterfaceInfo& info);
  void SeeUsbDevice(std::uint16_t vendorId, std::uint16_t productId, const std::string& port);

  // Writes the file (header, then the lines); later calls do nothing.
  void Finish();

 private:
  RecordedCard* CardAt(const std::string& port, const std::string& serial);

  std::string path_;
  std::string tool_;
  std::string version_;
  Report report_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<RecordedCard> cards_;
  bool finished_ = false;
};

}  // namespace torvel::recording
