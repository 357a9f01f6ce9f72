// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/bus/card_path.h"

#include <charconv>

namespace torvel::sim {
namespace {

constexpr std::string_view kCardPrefix = "sim:card";

}  // namespace

std::string SimCardPath(int card) { return std::string(kCardPrefix) + std::to_string(card); }

// The number may end the path or be followed by a slash: "sim:card12/hid0" gives 12, while
// "sim:card12x" and "sim:card" give nullopt. It is returned as parsed, without a check that a bus
// has such a card.
std::optional<int> CardOfSimPath(std::string_view path) {
  if (!path.starts_with(kCardPrefix)) return std::nullopt;
  path.remove_prefix(kCardPrefix.size());
  int card = 0;
  auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), card);
  // A number too large for int sets the error and is rejected here too.
  if (error != std::errc() || end == path.data()) return std::nullopt;
  std::string_view rest(end, static_cast<std::size_t>(path.data() + path.size() - end));
  if (!rest.empty() && !rest.starts_with('/')) return std::nullopt;
  return card;
}

}  // namespace torvel::sim
