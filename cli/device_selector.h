// SPDX-License-Identifier: LGPL-2.1-or-later
// What -d names a card by: its position in 'list', its DeviceID, "serial:TEXT" or "port:PATH". The
// forms are a table, so parsing, matching and the "what is there" answer read one description.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "control/cards/card_catalogue.h"

namespace torvel::cli {

enum class SelectorKind { Position, DeviceId, Serial, Port };

struct DeviceSelector {
  SelectorKind kind = SelectorKind::Position;
  std::string value;  // as written after the prefix
  int position = 0;   // for SelectorKind::Position
};

// The selector `text` spells; nullopt with the reason in `why` when a prefixed form has no value.
std::optional<DeviceSelector> ParseSelector(std::string_view text, std::string& why);

// Whether `card` is the one the selector names.
bool Matches(const DeviceSelector& selector, const ListedCard& card);

// Why no card of `present` matches: for a serial or a port, the cards that are there by serial and
// port ("no card with serial X (present: A at 1-1, B at 1-2)"); for a position or a DeviceID, how
// many cards are present.
std::string NoMatch(const DeviceSelector& selector, std::string_view text, std::span<const ListedCard> present);

// Why a serial that several cards carry (a cloned one) names no card: the ports that tell them apart.
std::string Ambiguous(const DeviceSelector& selector, std::span<const ListedCard> matching);

// "TV000001 at 1-1": how a card is named in texts about several cards; "-" stands for what is unknown.
std::string CardLabel(const ListedCard& card);

// `text`, or "-" when it is empty: a column of a card's that may be unknown.
std::string OrDash(const std::string& text);

}  // namespace torvel::cli
