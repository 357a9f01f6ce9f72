// SPDX-License-Identifier: LGPL-2.1-or-later
// The one generic way a CardCommands call reaches the card: the work runs on the session thread and
// answers a value and a Status; the answer comes back on the UI thread unless the card changed
// meanwhile, and a failure is emitted as `failed` as well. Only the card_commands*.cpp files use it.
#pragma once

#include <QMetaObject>
#include <QPointer>

#include <string>
#include <utility>

#include "control/my_uvc_control.h"
#include "panel/session/card_commands.h"
#include "panel/session/device_session.h"

namespace torvel::panel {

// What a call answers when it has nothing to give but its Status.
struct Nothing {};

// How a device result ended: Ok for 1, otherwise the control object's last failure under `step`
// (or, when the object recorded none, that the card refused it).
Status ResultStatus(int result, const MyUVCControl& control, const char* step);

struct CommandsAccess {
  // Runs work(control, value) -> Status on the session thread. Without an open (or opening) card
  // nothing is sent and the answer says so.
  template <typename T, typename Work>
  static void Ask(CardCommands& commands, Work work, const QObject* receiver, Reply<T> done) {
    QPointer<const QObject> guard(receiver != nullptr ? receiver : &commands);
    if (!commands.held_.open && !commands.sessionMayHoldCard_) {
      Refuse<T>(commands, guard, std::move(done));
      return;
    }
    std::uint64_t generation = commands.held_.generation;
    commands.session_->Post(
        [work = std::move(work)](MyUVCControl& control) mutable {
          Answer<T> answer;
          answer.status = work(control, answer.value);
          return answer;
        },
        &commands,
        [self = &commands, generation, guard, done = std::move(done)](Answer<T> answer, const Status&) {
          if (generation != self->held_.generation) return;  // the card has gone since the call
          if (!answer.ok()) emit self->failed(answer.status);
          if (guard && done) done(std::move(answer));
        });
  }

  // Ask for a call whose answer is only its Status.
  template <typename Work>
  static void AskAck(CardCommands& commands, Work work, const QObject* receiver, Ack done) {
    Ask<Nothing>(
        commands, [work = std::move(work)](MyUVCControl& control, Nothing&) mutable { return work(control); }, receiver,
        [done = std::move(done)](Answer<Nothing> answer) {
          if (done) done(answer.status);
        });
  }

  template <typename T>
  static void Refuse(CardCommands& commands, QPointer<const QObject> guard, Reply<T> done) {
    QMetaObject::invokeMethod(
        &commands,
        [self = &commands, guard, done = std::move(done)] {
          Answer<T> answer;
          answer.status = Status::Failure(StatusKind::NotFound, "no card is open");
          emit self->failed(answer.status);
          if (guard && done) done(std::move(answer));
        },
        Qt::QueuedConnection);
  }
};

}  // namespace torvel::panel
