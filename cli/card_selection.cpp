// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/card_selection.h"

#include "base/text.h"
#include "cli/device_selector.h"
#include "control/jobs/card_return.h"
#include "platform/registry.h"

namespace torvel::cli {

namespace {

// The card the selector names (see device_selector.h), or why there is none and the exit code that says so.
std::optional<ListedCard> ResolveSelector(Context& context, std::string& missing, int& code) {
  // Preset for the failures further down; the bad-input paths overwrite it. The caller looks at
  // the code only when no card is returned.
  code = kExitNoDevice;
  std::optional<DeviceSelector> selector = ParseSelector(context.deviceSelector, missing);
  if (!selector) {
    code = kExitBadInput;
    return std::nullopt;
  }
  std::vector<ListedCard> devices = ListCards(context.platform());
  std::vector<ListedCard> matching;
  for (const ListedCard& device : devices) {
    if (Matches(*selector, device)) matching.push_back(device);
  }
  // Only a serial selector is refused for matching several cards. With the other kinds the first
  // match in catalogue order is taken.
  if (matching.size() > 1 && selector->kind == SelectorKind::Serial) {
    missing = Ambiguous(*selector, matching);
    code = kExitBadInput;
    return std::nullopt;
  }
  if (!matching.empty()) return matching.front();
  // A simulator directory that cannot serve as a bus holds no card: say why rather than which.
  missing = SimulatorProblem(context.platform());
  if (missing.empty()) missing = NoMatch(*selector, context.deviceSelector, devices);
  return std::nullopt;
}

}  // namespace

// `exitCode` is written only on failure, so a caller must test the returned card and not the code.
std::optional<ListedCard> SelectedDevice(Context& context, int& exitCode) {
  std::string missing;
  int code = kExitOk;
  std::optional<ListedCard> device = ResolveSelector(context, missing, code);
  if (!device) exitCode = context.Fail(code, missing);
  return device;
}

std::unique_ptr<MyUVCControl> OpenSelectedDevice(Context& context, int& exitCode) {
  OpenOptions options;
  options.startCapture = context.withMedia;
  return OpenSelectedDevice(context, exitCode, options);
}

std::unique_ptr<MyUVCControl> OpenSelectedDevice(Context& context, int& exitCode, const OpenOptions& options) {
  std::optional<ListedCard> device = SelectedDevice(context, exitCode);
  if (!device) return nullptr;
  const std::string deviceId = device->info.DeviceID;
  OpenOptions thisCard = options;
  thisCard.instance = device->instance;  // the card selected, not the first one that shares its DeviceID
  auto control = std::make_unique<MyUVCControl>(context.platform());
  // ReopenHid runs only after the open has succeeded. When either fails, the message is built from
  // the control object's error before the return destroys that object.
  if (!control->OpenByDeviceId(deviceId.c_str(), thisCard) || !control->ReopenHid()) {
    exitCode = context.Fail(kExitNoDevice, "cannot open " + deviceId + ": " + control->LastError());
    return nullptr;
  }
  return control;
}

// An empty BusyReason means no other holder stood in the way, and `failure` is passed through
// unchanged.
std::string BusyOr(const MyUVCControl& control, const std::string& failure) {
  std::string busy = control.BusyReason();
  return busy.empty() ? failure : busy + "; nothing was sent to the card";
}

std::string FailureText(const MyUVCControl& control, const std::string& what) {
  Status last = control.LastStatus();
  std::string busy = control.BusyReason();
  // The last status is preferred, then the busy reason, then a fixed text, so the message never
  // ends without a reason. With `what` "set input", an empty status reason and a busy reason of
  // "card busy (pid 1234)", the result is "set input: card busy (pid 1234); nothing was sent to
  // the card".
  std::string reason = !last.reason().empty() ? last.reason() : !busy.empty() ? busy : "the card refused";
  std::string text = what.empty() ? reason : what + ": " + reason;
  // Either sign of a busy card adds the ending, even when the reason shown came from the status.
  return last.kind() == StatusKind::Busy || !busy.empty() ? text + "; nothing was sent to the card" : text;
}

// The torvel:: qualifier names the function in the enclosing namespace, which the overloads of the
// same name here would otherwise hide from ordinary lookup.
bool WaitForCardToReturn(Context& context, UsbIds ids) { return torvel::WaitForCardToReturn(context.platform(), ids); }

// The context is unused, as the control object is all the wait needs; taking it lets commands call
// both overloads the same way.
bool WaitForCardToReturn(Context&, const MyUVCControl& control) { return torvel::WaitForCardToReturn(control); }

}  // namespace torvel::cli
