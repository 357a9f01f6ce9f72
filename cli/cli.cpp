// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/cli.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>

#include "base/hex.h"
#include "platform/registry.h"
#include "torvel_version.h"

namespace torvel::cli {

Platform& Context::platform() {
  if (!platform_) {
    std::string path = recordPath;
    platform_ = CreatePlatform(
        simDirectory, RecordingRequest{recordPath, "torvelctl", TORVEL_VERSION, [path](const std::string& reason) {
                                         std::cerr << "torvelctl: --record " << path << ": " << reason << "\n";
                                       }});
  }
  return *platform_;
}

namespace {

// With --json every document is one line, so a reader can take the output line by line (progress
// lines, results and errors alike). A name that is not UTF-8 (a file path) is printed with
// replacement characters rather than failing.
std::string OneLine(const nlohmann::json& document) {
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int Context::Finish(int code) {
  if (!platform_) return code;
  std::string divergence = ReplayDivergence(*platform_);
  if (divergence.empty()) return code;
  bool told = std::any_of(reported_.begin(), reported_.end(),
                          [&](const std::string& reason) { return reason.find(divergence) != std::string::npos; });
  return told ? kExitDeviceFailed : Fail(kExitDeviceFailed, divergence);
}

int Context::Fail(int code, const std::string& reason) {
  reported_.push_back(reason);
  if (json) {
    std::cout << OneLine({{"error", reason}, {"exit", code}}) << "\n";
  } else {
    std::cerr << "torvelctl: " << reason << "\n";
  }
  return code;
}

void Context::Print(const std::string& text, const nlohmann::json& document) {
  if (json) {
    std::cout << OneLine(document) << "\n";
  } else {
    std::cout << text;
  }
}

std::optional<std::uint8_t> ParseByte(std::string_view text) {
  std::optional<std::uint32_t> value = ParseHexNumber(text);
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::optional<int> ParseDecimal(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace torvel::cli
