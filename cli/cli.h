// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared pieces of torvelctl: the command context, exit codes, output and argument helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace torvel::cli {

// Exit codes of every command.
enum Exit : int {
  kExitOk = 0,
  kExitDeviceFailed = 1,  // the device refused or failed
  kExitBadInput = 2,      // bad arguments or input
  kExitNoDevice = 3,      // no such device
};

using Args = std::span<const std::string>;

struct Context {
  bool json = false;
  std::string simDirectory;          // --sim, else empty (then TORVEL_SIM or Linux)
  std::string deviceSelector = "1";  // -d: 1-based position, DeviceID, serial:TEXT or port:PATH
  bool deviceGiven = false;          // -d was on the command line
  bool everyCard = false;            // --all: the command runs on every card (cli/every_card.h)
  std::string recordPath;            // --record: where the exchanges with the cards go, else empty
  bool withMedia = false;            // the command runs the card's capture graphs (its open starts them)

  // The platform, created on first use.
  Platform& platform();

  // The code a command that ended with `code` exits with: 1 with the reason when the simulated bus it
  // used was made from a recording and refused a request, even one the command went on past (a read
  // it tolerates); the reason is reported unless a failure already carried it. Else `code`.
  int Finish(int code);

  // Reports a failure: one line on stderr, or a one-line JSON document with the reason. Returns `code`.
  int Fail(int code, const std::string& reason);

  // Reports bad arguments with exit 2: the reason (or that arguments are missing or unexpected), then
  // the usage lines of the forms that start with `form` ("sim init", "get").
  int Usage(std::string_view form, const std::string& reason = "");

  // Prints the command's result: `text` in text mode (as given), `document` on one line with --json.
  void Print(const std::string& text, const nlohmann::json& document);

 private:
  std::unique_ptr<Platform> platform_;
  std::vector<std::string> reported_;  // the reasons Fail reported
};

// Argument helpers: nullopt for text that is not a value of the kind.
std::optional<std::uint8_t> ParseByte(std::string_view text);  // hex, 0x optional
std::optional<int> ParseDecimal(std::string_view text);

}  // namespace torvel::cli
