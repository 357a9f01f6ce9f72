// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/device_selector.h"

#include <array>

#include "cli/cli.h"

namespace torvel::cli {
namespace {

// A prefixed form of -d: the word before the colon, the card's field it compares, how texts name it.
struct PrefixedForm {
  std::string_view prefix;
  SelectorKind kind;
  // A pointer to the member to compare, so Matches needs no branch for each prefixed form.
  const std::string ListedCard::*field;
  std::string_view missing;  // "no card <missing> <value>"
};

// A further prefixed form needs a SelectorKind and a row here; parsing, matching and the NoMatch
// text then pick it up.
constexpr std::array kPrefixedForms = {
    PrefixedForm{"serial:", SelectorKind::Serial, &ListedCard::serial, "with serial"},
    PrefixedForm{"port:", SelectorKind::Port, &ListedCard::port, "at port"},
};

// Null marks a kind without a prefix, Position or DeviceId, and callers branch on that.
const PrefixedForm* FormOf(SelectorKind kind) {
  for (const PrefixedForm& form : kPrefixedForms) {
    if (form.kind == kind) return &form;
  }
  return nullptr;
}

std::string HowManyPresent(std::size_t present) {
  if (present == 0) return "no supported capture card is present";
  return std::to_string(present) + (present == 1 ? " card is present" : " cards are present");
}

}  // namespace

std::optional<DeviceSelector> ParseSelector(std::string_view text, std::string& why) {
  // Prefixes are tried before numbers, so "serial:12" is a serial and not position 12.
  for (const PrefixedForm& form : kPrefixedForms) {
    if (!text.starts_with(form.prefix)) continue;
    std::string_view value = text.substr(form.prefix.size());
    if (value.empty()) {
      why = "-d " + std::string(form.prefix) + " needs a value after the colon";
      return std::nullopt;
    }
    return DeviceSelector{form.kind, std::string(value), 0};
  }
  // No range check against the cards present: position 99 parses, and then simply matches no card.
  if (std::optional<int> position = ParseDecimal(text)) {
    return DeviceSelector{SelectorKind::Position, std::string(text), *position};
  }
  // Everything else is taken as a DeviceID, so an empty value after a prefix is the only failure
  // and the only case that writes `why`.
  return DeviceSelector{SelectorKind::DeviceId, std::string(text), 0};
}

bool Matches(const DeviceSelector& selector, const ListedCard& card) {
  if (const PrefixedForm* form = FormOf(selector.kind)) return card.*(form->field) == selector.value;
  if (selector.kind == SelectorKind::Position) return card.position == selector.position;
  return selector.value == card.info.DeviceID;
}

std::string NoMatch(const DeviceSelector& selector, std::string_view text, std::span<const ListedCard> present) {
  const PrefixedForm* form = FormOf(selector.kind);
  // Two cards and the text "5" give "no such device: 5 (2 cards are present)".
  if (form == nullptr) return "no such device: " + std::string(text) + " (" + HowManyPresent(present.size()) + ")";
  std::string there;
  // The separator is added only once the list has content, so it never leads.
  for (const ListedCard& card : present) there += (there.empty() ? "" : ", ") + CardLabel(card);
  return "no card " + std::string(form->missing) + " " + selector.value + " (" +
         (present.empty() ? HowManyPresent(0) : "present: " + there) + ")";
}

// The wording is fixed to serials, so call this only for a Serial selector with several matches.
std::string Ambiguous(const DeviceSelector& selector, std::span<const ListedCard> matching) {
  std::string ports;
  for (const ListedCard& card : matching) ports += (ports.empty() ? "" : ", ") + OrDash(card.port);
  return std::to_string(matching.size()) + " cards carry serial " + selector.value + " (at " + ports +
         "): name one with -d port:PATH";
}

std::string CardLabel(const ListedCard& card) { return OrDash(card.serial) + " at " + OrDash(card.port); }

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace torvel::cli
