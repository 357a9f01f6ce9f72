// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog's calls: which card it holds (name, presence on the bus) and the Advanced
// Options calls that rename the card's capture filters, set its serial and commit them to flash.
#include <algorithm>
#include <optional>
#include <vector>

#include "base/trace.h"
#include "panel/session/card_commands.h"
#include "panel/session/card_commands_ask.h"

namespace torvel::panel {
namespace {

// One Advanced Options call: its flat API name and text argument for the trace, and the card's call.
struct IdentityCall {
  const char* name;   // "QZUVC_SET_SERIAL_NUMBER"
  const char* input;  // the text argument's name; "" for a call without one
  const char* step;   // the step a failure names
  int (*run)(MyUVCControl&, const std::string&);
};

constexpr IdentityCall kSetVideoName{
    "QZUVC_SET_VIDEO_CAPTURE_FILTER_NAME", "pszCaptureFilterName", "set the video filter name",
    [](MyUVCControl& c, const std::string& t) { return c.SetVideoCaptureFilterName(t); }};
constexpr IdentityCall kSetAudioName{
    "QZUVC_SET_AUDIO_CAPTURE_FILTER_NAME", "pszCaptureFilterName", "set the audio filter name",
    [](MyUVCControl& c, const std::string& t) { return c.SetAudioCaptureFilterName(t); }};
constexpr IdentityCall kClearVideoName{
    "QZUVC_CLEAR_VIDEO_CAPTURE_FILTER_NAME", "", "clear the video filter name",
    [](MyUVCControl& c, const std::string&) { return c.ClearVideoCaptureFilterName(); }};
constexpr IdentityCall kClearAudioName{
    "QZUVC_CLEAR_AUDIO_CAPTURE_FILTER_NAME", "", "clear the audio filter name",
    [](MyUVCControl& c, const std::string&) { return c.ClearAudioCaptureFilterName(); }};
constexpr IdentityCall kSetSerial{"QZUVC_SET_SERIAL_NUMBER", "pszSerialNumer", "set the serial number",
                                  [](MyUVCControl& c, const std::string& t) { return c.SetSerialNumber(t); }};
constexpr IdentityCall kClearSerial{"QZUVC_CLEAR_SERIAL_NUMBER", "", "clear the serial number",
                                    [](MyUVCControl& c, const std::string&) { return c.ClearSerialNumber(); }};
constexpr IdentityCall kWriteNames{
    "QZUVC_UPDATE_CAPTURE_FILTER_NAME_TO_FLASH", "", "write the filter names to flash",
    [](MyUVCControl& c, const std::string&) { return c.UpdateCaptureFilterNameToFlash(); }};

void AskIdentity(CardCommands& commands, const IdentityCall& call, const std::string& text, const QObject* receiver,
                 Ack done) {
  CommandsAccess::AskAck(
      commands,
      [&call, text](MyUVCControl& control) {
        if (*call.input != '\0') {
          Trace("%s [%08X], %s : %s", call.name, TraceId(&control), call.input, text.c_str());
        } else {
          Trace("%s [%08X]", call.name, TraceId(&control));
        }
        Status status = ResultStatus(call.run(control, text), control, call.step);
        if (!status.ok()) Trace("%s: %s", call.name, status.reason().c_str());
        return status;
      },
      receiver, std::move(done));
}

}  // namespace

void CardCommands::OpenWithoutCapture(const std::string& deviceId, const QObject* receiver, Reply<OpenedCard> done) {
  OpenOptions options;
  options.startCapture = false;
  Open(deviceId, options, receiver, std::move(done));
}

void CardCommands::ReadCardName(const QObject* receiver, Reply<std::string> done) {
  CommandsAccess::Ask<std::string>(
      *this,
      [](MyUVCControl& control, std::string& name) {
        name = control.DeviceName();
        return Status::Ok();
      },
      receiver, std::move(done));
}

// Not a call on the card: it runs whether or not one is open, and a database that cannot be read
// counts as "not present" only when it lists nothing at all (it then says nothing either way).
void CardCommands::CheckPresent(const std::string& deviceId, const QObject* receiver, Reply<bool> done) {
  QPointer<const QObject> guard(receiver != nullptr ? receiver : this);
  session_->Post(
      [deviceId](MyUVCControl& control) {
        Answer<bool> answer;
        std::vector<PresentDevice> devices = control.platform().devices->PresentDevices();
        if (devices.empty()) {
          answer.status = Status::Failure("the list of devices on the bus cannot be read");
          return std::optional(answer);
        }
        answer.value = std::any_of(devices.begin(), devices.end(),
                                   [&](const PresentDevice& device) { return device.instanceId == deviceId; });
        return std::optional(answer);
      },
      this,
      [guard, done = std::move(done)](std::optional<Answer<bool>> answer, const Status&) {
        if (guard && done) done(std::move(*answer));
      });
}

void CardCommands::SetVideoFilterName(const std::string& name, const QObject* receiver, Ack done) {
  AskIdentity(*this, kSetVideoName, name, receiver, std::move(done));
}
void CardCommands::SetAudioFilterName(const std::string& name, const QObject* receiver, Ack done) {
  AskIdentity(*this, kSetAudioName, name, receiver, std::move(done));
}
void CardCommands::ClearVideoFilterName(const QObject* receiver, Ack done) {
  AskIdentity(*this, kClearVideoName, {}, receiver, std::move(done));
}
void CardCommands::ClearAudioFilterName(const QObject* receiver, Ack done) {
  AskIdentity(*this, kClearAudioName, {}, receiver, std::move(done));
}
void CardCommands::SetSerialNumber(const std::string& serial, const QObject* receiver, Ack done) {
  AskIdentity(*this, kSetSerial, serial, receiver, std::move(done));
}
void CardCommands::ClearSerialNumber(const QObject* receiver, Ack done) {
  AskIdentity(*this, kClearSerial, {}, receiver, std::move(done));
}
void CardCommands::WriteFilterNamesToFlash(const QObject* receiver, Ack done) {
  AskIdentity(*this, kWriteNames, {}, receiver, std::move(done));
}

}  // namespace torvel::panel
