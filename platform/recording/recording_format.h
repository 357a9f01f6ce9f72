// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording format: what `--record FILE` writes and `sim init --from-recording` reads back.
//
// JSON Lines, one object a line. The first line is the header; every later line is one exchange, in
// the order the host made them, numbered by "n" from 1:
//
//   {"recording":1,"tool":"torvelctl","version":"0.9.0","cards":[{"vid":"2e7f","pid":"0f01",
//     "serial":"TV000001","product":"…","manufacturer":"…","port":"1-1","first_seen":"hid"}]}
//   ("first_seen":"usb 04b4:00f3": met first on USB control with those ids, as in its boot loader)
//   {"n":1,"kind":"hid-enumerate","vid":"2e7f","pid":"0000","found":[{"path":…,"vid":…,…}]}
//   {"n":2,"kind":"hid-out","device":"…","sent":"09 55 02 04","ok":true}
//   {"n":3,"kind":"hid-in","device":"…","id":"0a","length":37,"answer":"0a …","ok":true}
//   {"n":4,"kind":"usb-control","device":"1-1","type":"40","request":"a0","value":"0000",
//     "index":"4000","length":4,"sent":"de ad be ef","transferred":4}
//   {"n":5,"kind":"card","vid":"2e7f","pid":"0f01","serial":…,"port":"1-1","first_seen":…}
//   {"n":6,"kind":"hotplug","event":"removal","vid":"2e7f","pid":"0f01","path":"…"}
//
// The header names the cards seen before it was written; a "card" line names one seen later, or the
// whole of one seen again with more to say (a recovered card's own ids), replacing the card at its
// port (else its serial). A last line cut short (the recording process was killed) is left out.
//
// Card exchanges ("hid-out", "hid-in", "hid-feature", "usb-control") are what a replay answers, and
// a replay plays each "hotplug" line on its bus where the host heard of it; the other kinds (enumerations, opens,
// strings, the device database, the media lists, and each USB arrival or removal once, where the host first read it)
// say what the host saw. A failed exchange has "ok":false (usb-control: "transferred":-1) and "error". Nothing of the
// person's files goes in: only what the host sent to the card and what the OS listed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/usb_control.h"

namespace torvel::recording {

inline constexpr int kFormat = 1;

enum class ExchangeKind { HidOutput, HidInput, HidFeature, UsbControl };

// One request to a card and its answer.
struct CardExchange {
  int number = 0;  // "n" of its line
  ExchangeKind kind = ExchangeKind::HidOutput;
  std::vector<std::uint8_t> sent = {};  // output and feature reports; host-to-device control data
  std::uint8_t reportId = 0;            // input: the report asked for
  std::size_t length = 0;               // input: the buffer's size; control: wLength
  std::uint8_t requestType = 0;         // control setup
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::vector<std::uint8_t> answer = {};  // input: the buffer as returned; control in: the bytes received
  bool ok = true;
  int transferred = 0;     // control: bytes transferred, -1 on failure
  std::string error = {};  // the reason of a failure

  // Whether `other` asks the same of the card (the answers are not compared).
  bool SameRequest(const CardExchange& other) const;
};

// A card as the host saw it during the recording.
struct RecordedCard {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string serial = {};
  std::string product = {};
  std::string manufacturer = {};
  std::string port = {};
  // The ids it was met with first as a USB control device (a card in its boot loader); nullopt when
  // it was met first on HID.
  std::optional<UsbIds> firstSeenOnUsb = std::nullopt;

  friend bool operator==(const RecordedCard&, const RecordedCard&) = default;
};

// A USB arrival or removal, where the host first heard of it.
struct HotplugNote {
  int number = 0;  // "n" of its line
  bool arrival = false;
  UsbIds ids = {};
  std::string path = {};  // the device's path as the host's backend named it
};

struct Recording {
  std::string tool = {};
  std::string version = {};
  std::vector<RecordedCard> cards;
  std::vector<CardExchange> exchanges;  // the card exchanges, in order
  std::vector<HotplugNote> hotplugs;    // in order
  int lines = 0;                        // exchange lines of every kind
};

// The request in wire-log words ("OUT 09 55 02 04", "IN 0a 37", "CTRL c0 a0 0000 4000 4"); long data
// is cut after a few bytes.
std::string DescribeRequest(const CardExchange& exchange);

// The card of `cards` that is the one at `port` (by its port; without one, by a serial it has), or null.
RecordedCard* FindRecordedCard(std::vector<RecordedCard>& cards, const std::string& port, const std::string& serial);

// Text forms of one line (no newline).
std::string HeaderLine(const std::string& tool, const std::string& version, const std::vector<RecordedCard>& cards);
std::string ExchangeLine(const CardExchange& exchange, const std::string& device);
std::string CardLine(int number, const RecordedCard& card);

// Reads a recording file. A failure names the file and, for a bad line, its number.
Status ReadRecording(const std::string& path, Recording& recording);

}  // namespace torvel::recording
