// SPDX-License-Identifier: LGPL-2.1-or-later
// The service history of the held card, for the engineering dialog's list of its last actions.
#include <optional>

#include "control/jobs/service_history.h"
#include "panel/session/card_commands.h"
#include "panel/session/device_session.h"

namespace torvel::panel {
namespace {

CardAction ActionOf(const nlohmann::json& line) {
  return {line.value("time", ""), line.value("action", ""), line.value("file", ""), line.value("outcome", ""),
          line.value("reason", "")};
}

}  // namespace

// Not a call on the card: like CheckPresent it runs whether or not the card is open (after a flash
// the card is away while it resets), on the session thread after what was asked before it.
void CardCommands::ReadCardHistory(int count, const QObject* receiver, Reply<std::vector<CardAction>> done) {
  QPointer<const QObject> guard(receiver != nullptr ? receiver : this);
  session_->Post(
      [serial = held_.serial, count](MyUVCControl&) {
        Answer<std::vector<CardAction>> answer;
        for (const nlohmann::json& line : torvel::ReadCardHistory(serial, static_cast<std::size_t>(count))) {
          answer.value.push_back(ActionOf(line));
        }
        return std::optional(answer);
      },
      this,
      [guard, done = std::move(done)](std::optional<Answer<std::vector<CardAction>>> answer, const Status&) {
        if (guard && done) done(std::move(*answer));
      });
}

}  // namespace torvel::panel
