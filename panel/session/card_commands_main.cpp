// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's calls: the scan, the open with capture, the read after it and the signal refresh.
#include "control/my_uvc_control.h"
#include "graph/sample_meters.h"
#include "panel/session/card_commands.h"
#include "panel/session/card_commands_ask.h"
#include "panel/session/card_reads_session.h"
#include "panel/session/device_session.h"

namespace torvel::panel {

// The scan needs no open card: it enumerates through the session's control object unbound.
void CardCommands::FindCards(const QObject* receiver, Reply<FoundCards> done) {
  QPointer<const QObject> guard(receiver != nullptr ? receiver : this);
  auto found = std::make_shared<FoundCards>();
  session_->Post([found](MyUVCControl& control) { *found = ScanForCards(control); }, this,
                 [found, guard, done = std::move(done)] {
                   if (guard && done) done(Answer<FoundCards>{std::move(*found), Status::Ok()});
                 });
}

void CardCommands::OpenWithCapture(const std::string& deviceId, const CaptureTargets& targets, const QObject* receiver,
                                   Reply<OpenedCard> done) {
  OpenOptions options;
  options.preview = targets.preview;
  if (targets.frames != nullptr) {
    options.videoCallback = &FrameCounter::Callback;
    options.videoContext = targets.frames;
  }
  if (targets.levels != nullptr) {
    options.audioCallback = &AudioLevels::Callback;
    options.audioContext = targets.levels;
  }
  Open(deviceId, options, receiver, std::move(done));
}

void CardCommands::ReadAtOpen(const QObject* receiver, Reply<CardAtOpen> done) {
  CommandsAccess::Ask<CardAtOpen>(
      *this,
      [](MyUVCControl& control, CardAtOpen& card) {
        card = ReadCardAtOpen(control);
        return card.failedReads.empty() ? Status::Ok() : card.failedReads.front();
      },
      receiver, std::move(done));
}

void CardCommands::ReadSignal(const QObject* receiver, Reply<SignalStatus> done) {
  CommandsAccess::Ask<SignalStatus>(
      *this, [](MyUVCControl& control, SignalStatus& signal) { return ReadSignalRefresh(control, signal); }, receiver,
      std::move(done));
}

}  // namespace torvel::panel
