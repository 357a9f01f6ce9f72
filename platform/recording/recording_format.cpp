// SPDX-License-Identifier: LGPL-2.1-or-later
#include "platform/recording/recording_format.h"

#include <algorithm>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "base/hex.h"

namespace torvel::recording {
namespace {

using json = nlohmann::ordered_json;

// Turns cards and exchanges into JSON lines and reads such a file back into a Recording. Writing
// goes through HeaderLine, CardLine and ExchangeLine; reading goes through ReadRecording, which
// passes each line to the matching helper by its kind. The helpers throw on a bad field, and
// ReadRecording catches that and names the line. Writer and reader must agree on field names and
// on which fields may be left out, so a change to one needs the same change in the other.
constexpr std::size_t kDescribedBytes = 16;

// Serves both directions: ExchangeLine looks a name up by kind, KindNamed searches by name. A new
// ExchangeKind needs an entry here, or at() throws when such an exchange is written.
const std::map<ExchangeKind, std::string>& KindNames() {
  static const std::map<ExchangeKind, std::string> names = {{ExchangeKind::HidOutput, "hid-out"},
                                                            {ExchangeKind::HidInput, "hid-in"},
                                                            {ExchangeKind::HidFeature, "hid-feature"},
                                                            {ExchangeKind::UsbControl, "usb-control"}};
  return names;
}

// Gives nullopt for kinds that are no card exchange, such as "hid-open" or "card"; the reader does
// not take that as an error.
std::optional<ExchangeKind> KindNamed(const std::string& name) {
  for (const auto& [kind, text] : KindNames()) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

// Drops the two-character prefix of HexNumber's text and lowers the rest. The cast to unsigned
// char is needed because tolower is undefined for negative char values.
std::string Hex(std::uint32_t value, int digits) {
  std::string text = HexNumber(value, digits).substr(2);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Sixteen bytes are shown whole; of seventeen, the first sixteen and the mark. Only descriptions
// are cut this way, the recording itself keeps all bytes.
std::string Bytes(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() <= kDescribedBytes) return HexBytes(bytes);
  return HexBytes(std::span(bytes).first(kDescribedBytes)) + " …";
}

// A hex field of `object`; throws (caught by ReadRecording) when it is missing or not hex.
std::uint32_t HexField(const json& object, const char* name) {
  std::optional<std::uint32_t> value = ParseHexNumber(object.at(name).get<std::string>());
  if (!value) throw std::runtime_error(std::string(name) + " is not a hex number");
  return *value;
}

// A missing field means no bytes, since ExchangeLine leaves empty data out; a field that is there
// but malformed throws.
std::vector<std::uint8_t> BytesField(const json& object, const char* name) {
  if (!object.contains(name)) return {};
  std::optional<std::vector<std::uint8_t>> bytes = ParseHexBytes(object.at(name).get<std::string>());
  if (!bytes) throw std::runtime_error(std::string(name) + " is not hex bytes");
  return *bytes;
}

CardExchange ExchangeFrom(const json& line, ExchangeKind kind) {
  CardExchange exchange;
  exchange.number = line.at("n").get<int>();
  exchange.kind = kind;
  exchange.sent = BytesField(line, "sent");
  exchange.answer = BytesField(line, "answer");
  exchange.error = line.value("error", "");
  if (kind == ExchangeKind::UsbControl) {
    exchange.requestType = static_cast<std::uint8_t>(HexField(line, "type"));
    exchange.request = static_cast<std::uint8_t>(HexField(line, "request"));
    exchange.value = static_cast<std::uint16_t>(HexField(line, "value"));
    exchange.index = static_cast<std::uint16_t>(HexField(line, "index"));
    exchange.length = line.at("length").get<std::size_t>();
    exchange.transferred = line.at("transferred").get<int>();
    // Control lines carry no "ok", so success comes from the count: 0 bytes transferred is a
    // success, -1 a failure.
    exchange.ok = exchange.transferred >= 0;
  } else {
    exchange.ok = line.at("ok").get<bool>();
  }
  if (kind == ExchangeKind::HidInput) {
    exchange.reportId = static_cast<std::uint8_t>(HexField(line, "id"));
    exchange.length = line.at("length").get<std::size_t>();
    // The recorder stores the whole buffer, even after a failed read, so a "length" of 37 must
    // come with exactly 37 answer bytes.
    if (exchange.answer.size() != exchange.length) throw std::runtime_error("answer is not length bytes");
  }
  return exchange;
}

// "usb 04b4:00f3" as the ids; nullopt for "hid".
std::optional<UsbIds> UsbIdsFrom(const std::string& firstSeen) {
  if (firstSeen == "hid") return std::nullopt;
  // In "usb 04b4:00f3" the vendor takes characters 4 to 7 and the product 9 to 12, 13 in all.
  // Testing the size first keeps substr within the text.
  std::optional<std::uint32_t> vendor = firstSeen.size() == 13 ? ParseHexNumber(firstSeen.substr(4, 4)) : std::nullopt;
  std::optional<std::uint32_t> product = firstSeen.size() == 13 ? ParseHexNumber(firstSeen.substr(9, 4)) : std::nullopt;
  if (!firstSeen.starts_with("usb ") || !vendor || !product) throw std::runtime_error("bad first_seen " + firstSeen);
  return UsbIds{static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*product)};
}

// Only the two ids are required. Missing strings become empty, and a missing "first_seen" counts
// as "hid".
RecordedCard CardFrom(const json& card) {
  return RecordedCard{static_cast<std::uint16_t>(HexField(card, "vid")),
                      static_cast<std::uint16_t>(HexField(card, "pid")),
                      card.value("serial", ""),
                      card.value("product", ""),
                      card.value("manufacturer", ""),
                      card.value("port", ""),
                      UsbIdsFrom(card.value("first_seen", "hid"))};
}

HotplugNote HotplugFrom(const json& line) {
  std::string event = line.at("event").get<std::string>();
  // Checked first because anything but "arrival" would otherwise be read as a removal below.
  if (event != "arrival" && event != "removal") throw std::runtime_error("no such hotplug event: " + event);
  return HotplugNote{
      line.at("n").get<int>(), event == "arrival",
      UsbIds{static_cast<std::uint16_t>(HexField(line, "vid")), static_cast<std::uint16_t>(HexField(line, "pid"))},
      line.value("path", "")};
}

// The counterpart of CardFrom, used for the header's list and for card lines alike, so both are
// read back by the same code.
json CardJson(const RecordedCard& card) {
  return {{"vid", Hex(card.vendorId, 4)},
          {"pid", Hex(card.productId, 4)},
          {"serial", card.serial},
          {"product", card.product},
          {"manufacturer", card.manufacturer},
          {"port", card.port},
          {"first_seen", card.firstSeenOnUsb ? "usb " + Hex(card.firstSeenOnUsb->vendorId, 4) + ":" +
                                                   Hex(card.firstSeenOnUsb->productId, 4)
                                             : "hid"}};
}

// A card line's card replaces the one at its port (else its serial), or joins the list.
void MergeCard(RecordedCard card, std::vector<RecordedCard>& cards) {
  // The old entry is replaced whole, not field by field. Nothing is lost by that, as a card line
  // carries every field, "first_seen" included.
  if (RecordedCard* known = FindRecordedCard(cards, card.port, card.serial)) {
    *known = std::move(card);
  } else {
    cards.push_back(std::move(card));
  }
}

void ReadHeader(const json& header, Recording& recording) {
  // A header without the field yields 0, which is no valid format, so other JSON files are refused
  // here as well.
  if (header.value("recording", 0) != kFormat) throw std::runtime_error("not a recording of format 1");
  recording.tool = header.value("tool", "");
  recording.version = header.value("version", "");
  for (const json& card : header.value("cards", json::array())) recording.cards.push_back(CardFrom(card));
}

}  // namespace

// A port, when given, decides alone: a card at "1-1" matches even if its serial differs. Without a
// port the serial decides, and with neither there is no match, so cards without identity are not
// merged. The pointer goes into the vector and is invalid once a card is added.
RecordedCard* FindRecordedCard(std::vector<RecordedCard>& cards, const std::string& port, const std::string& serial) {
  auto same = [&](const RecordedCard& card) {
    return port.empty() ? !serial.empty() && card.serial == serial : card.port == port;
  };
  auto found = std::find_if(cards.begin(), cards.end(), same);
  return found == cards.end() ? nullptr : &*found;
}

// Compares just the fields that a kind fills in. Two input requests for report 0a with lengths 37
// and 64 differ; line number, answer and outcome play no part.
bool CardExchange::SameRequest(const CardExchange& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case ExchangeKind::HidOutput:
    case ExchangeKind::HidFeature: return sent == other.sent;
    case ExchangeKind::HidInput: return reportId == other.reportId && length == other.length;
    case ExchangeKind::UsbControl:
      return requestType == other.requestType && request == other.request && value == other.value &&
             index == other.index && length == other.length && sent == other.sent;
  }
  return false;
}

// Ids and setup fields are hex with a fixed width, lengths are decimal: the 37 in "IN 0a 37" means
// 37 bytes, not 0x37.
std::string DescribeRequest(const CardExchange& exchange) {
  switch (exchange.kind) {
    case ExchangeKind::HidOutput: return "OUT " + Bytes(exchange.sent);
    case ExchangeKind::HidFeature: return "FEAT " + Bytes(exchange.sent);
    case ExchangeKind::HidInput: return "IN " + Hex(exchange.reportId, 2) + " " + std::to_string(exchange.length);
    case ExchangeKind::UsbControl: {
      std::string text = "CTRL " + Hex(exchange.requestType, 2) + " " + Hex(exchange.request, 2) + " " +
                         Hex(exchange.value, 4) + " " + Hex(exchange.index, 4) + " " + std::to_string(exchange.length);
      return exchange.sent.empty() ? text : text + " " + Bytes(exchange.sent);
    }
  }
  return {};
}

std::string HeaderLine(const std::string& tool, const std::string& version, const std::vector<RecordedCard>& cards) {
  json list = json::array();
  for (const RecordedCard& card : cards) list.push_back(CardJson(card));
  return json{{"recording", kFormat}, {"tool", tool}, {"version", version}, {"cards", std::move(list)}}.dump();
}

std::string CardLine(int number, const RecordedCard& card) {
  json line = {{"n", number}, {"kind", "card"}};
  // Added after "n" and "kind", which therefore stay in front, as ordered_json keeps the order of
  // insertion.
  line.update(CardJson(card));
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ExchangeLine(const CardExchange& exchange, const std::string& device) {
  json line = {{"n", exchange.number}, {"kind", KindNames().at(exchange.kind)}, {"device", device}};
  if (exchange.kind == ExchangeKind::UsbControl) {
    line["type"] = Hex(exchange.requestType, 2);
    line["request"] = Hex(exchange.request, 2);
    line["value"] = Hex(exchange.value, 4);
    line["index"] = Hex(exchange.index, 4);
    line["length"] = exchange.length;
  }
  if (exchange.kind == ExchangeKind::HidInput) {
    line["id"] = Hex(exchange.reportId, 2);
    line["length"] = exchange.length;
  }
  if (!exchange.sent.empty()) line["sent"] = HexBytes(exchange.sent);
  if (!exchange.answer.empty()) line["answer"] = HexBytes(exchange.answer);
  if (exchange.kind == ExchangeKind::UsbControl) {
    // The reader derives success from this number, so a failed control exchange must come with a
    // negative count as well as with ok false.
    line["transferred"] = exchange.transferred;
  } else {
    line["ok"] = exchange.ok;
  }
  if (!exchange.ok) line["error"] = exchange.error;
  // A device path or error text may hold bytes that are not UTF-8; they are replaced, where the
  // default handler would throw.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

Status ReadRecording(const std::string& path, Recording& recording) {
  std::ifstream file(path);
  if (!file) return Status::Failure(StatusKind::NotFound, path + ": cannot be read");
  // Filled apart from the caller's recording, which stays as it was when any line fails.
  Recording read;
  std::string text;
  int lineNumber = 0;
  try {
    while (std::getline(file, text)) {
      ++lineNumber;
      // Skipped but still counted, so the number in an error is the line's place in the file.
      if (text.empty()) continue;
      bool cutShort = file.eof();  // no newline after it: the writer stopped within the line
      json line = json::parse(text, nullptr, false);
      // Only a broken last line without a newline is forgiven. If the header itself is cut short
      // there is nothing to replay, so that remains an error. A last line that lacks just its
      // newline still parses and is kept.
      if (line.is_discarded() && cutShort && lineNumber > 1) break;
      // The first parse was told not to throw and gives no reason; parsing again with exceptions
      // on supplies the text for the message.
      if (line.is_discarded()) line = json::parse(text);  // throws with the parser's reason
      if (lineNumber == 1) {
        ReadHeader(line, read);
        continue;
      }
      // Counts every line after the header, also the kinds that are not kept in a list.
      ++read.lines;
      std::string kindName = line.at("kind").get<std::string>();
      if (kindName == "card") MergeCard(CardFrom(line), read.cards);
      if (kindName == "hotplug") read.hotplugs.push_back(HotplugFrom(line));
      // "card" and "hotplug" are not in KindNames, so a line lands in one list at most.
      std::optional<ExchangeKind> kind = KindNamed(kindName);
      if (kind) read.exchanges.push_back(ExchangeFrom(line, *kind));
    }
  } catch (const std::exception& failure) {
    return Status::Failure(StatusKind::InvalidInput, path + " line " + std::to_string(lineNumber) +
                                                         ": not a recording line (" + failure.what() + ")");
  }
  if (lineNumber == 0) return Status::Failure(StatusKind::InvalidInput, path + ": empty, not a recording");
  recording = std::move(read);
  return {};
}

}  // namespace torvel::recording
