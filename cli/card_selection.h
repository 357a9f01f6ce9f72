// SPDX-License-Identifier: LGPL-2.1-or-later
// Selecting the card a command names (-d N, DEVICE-ID, serial:TEXT or port:PATH; see device_selector.h)
// in the card catalogue, and opening it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "cli/cli.h"
#include "control/cards/card_catalogue.h"
#include "control/my_uvc_control.h"

namespace torvel::cli {

// The card named by the context's -d selector, without opening it. On failure returns nullopt after
// reporting the reason through context.Fail; `exitCode` then holds the code to exit with.
std::optional<ListedCard> SelectedDevice(Context& context, int& exitCode);

// Opens the card named by the context's -d selector, with capture only when the command runs the
// card's capture graphs (context.withMedia). On failure returns null after reporting the reason
// through context.Fail; `exitCode` then holds the code to exit with.
std::unique_ptr<MyUVCControl> OpenSelectedDevice(Context& context, int& exitCode);
// The same with what the open asks for spelled out.
std::unique_ptr<MyUVCControl> OpenSelectedDevice(Context& context, int& exitCode, const OpenOptions& options);

// What a capture command says at once when the open found no video capture device for the card.
inline constexpr char kNoVideoDevice[] = "no video capture device found for the card";

// `failure`, unless the control object's last job or write was refused because another holder has
// the card (or its lock could not be made): then that reason ("card busy (pid 1234)"), saying that
// nothing was sent.
std::string BusyOr(const MyUVCControl& control, const std::string& failure);

// What a command says when an operation of the card failed: "<what>: <the object's reason>" (the
// failed step and the OS or simulator text; the reason alone when `what` is empty), adding that
// nothing was sent when another holder has the card.
std::string FailureText(const MyUVCControl& control, const std::string& what);

// After a command that resets the card: waits until it has left the bus and come back, so the next
// command finds it. False when it did not return in time.
bool WaitForCardToReturn(Context& context, UsbIds ids);
bool WaitForCardToReturn(Context& context, const MyUVCControl& control);

}  // namespace torvel::cli
