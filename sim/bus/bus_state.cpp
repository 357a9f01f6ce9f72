// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/bus/bus_state.h"

#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "base/hex.h"
#include "sim/model/factory_edid.h"
#include "sim/model/run_modes.h"

namespace torvel::sim {
namespace {

using json = nlohmann::ordered_json;

// Converts the whole bus state to a JSON document and back, and holds the small rules for port
// paths, instance ids and the event journal. ToJson and FromJson are the entry points; below them
// each part of the state has a writer and a reader that must agree on key names. Readers mostly
// fill absent keys with defaults, but throw on values they cannot accept. FromJson turns those
// exceptions into a Status and replaces the caller's state only once the whole document has been
// read.
constexpr const char* kPresenceNames[] = {"present", "resetting", "unplugged"};

// Two digits at least, so register 5 becomes "0x05"; the longest key, four characters and the
// terminator, fits the buffer.
std::string RegisterKey(std::uint8_t reg) {
  char key[8];
  std::snprintf(key, sizeof(key), "0x%02x", reg);
  return key;
}

json RegistersToJson(const std::map<std::uint8_t, std::vector<std::uint8_t>>& registers) {
  // The map is walked in ascending order and ordered_json keeps insertion order, so the same
  // registers give the same text on each save.
  json object = json::object();
  for (const auto& [reg, value] : registers) object[RegisterKey(reg)] = HexBytes(value);
  return object;
}

std::map<std::uint8_t, std::vector<std::uint8_t>> RegistersFromJson(const json& object) {
  std::map<std::uint8_t, std::vector<std::uint8_t>> registers;
  for (const auto& [key, value] : object.items()) {
    std::optional<std::uint32_t> reg = ParseHexNumber(key);
    std::optional<std::vector<std::uint8_t>> bytes = ParseHexBytes(value.get<std::string>());
    // The range is checked before the cast below, which would otherwise turn 0x105 into register
    // 0x05 without notice.
    if (!reg || *reg > 0xFF || !bytes) throw std::runtime_error("bad register entry " + key);
    registers[static_cast<std::uint8_t>(*reg)] = std::move(*bytes);
  }
  return registers;
}

// Null stands for "not set", which keeps it apart from a text that is set but empty.
json OptionalString(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

std::optional<std::string> OptionalStringFrom(const json& object, const char* key) {
  // A missing key and an explicit null read the same, as not set; an empty string stays a set
  // value.
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  return object.at(key).get<std::string>();
}

UsbIds ModelFrom(const json& value) {
  std::optional<UsbIds> ids = ParseModel(value.get<std::string>());
  if (!ids) throw std::runtime_error("bad model " + value.get<std::string>());
  return *ids;
}

json SignalToJson(const Signal& signal) {
  return {{"width", signal.width},
          {"height", signal.height},
          {"frame_rate", signal.frameRate},
          {"interlaced", signal.interlaced},
          {"fractional", signal.fractional},
          {"locked", signal.locked},
          {"hdcp", signal.hdcp}};
}

Signal SignalFromJson(const json& object) {
  // The fallbacks are the fields' own initial values, so Signal alone decides the defaults. A key
  // that is present with an unfit type, such as a text for the width, throws instead of falling
  // back.
  Signal signal;
  signal.width = object.value("width", signal.width);
  signal.height = object.value("height", signal.height);
  signal.frameRate = object.value("frame_rate", signal.frameRate);
  signal.interlaced = object.value("interlaced", signal.interlaced);
  signal.fractional = object.value("fractional", signal.fractional);
  signal.locked = object.value("locked", signal.locked);
  signal.hdcp = object.value("hdcp", signal.hdcp);
  return signal;
}

// The sets are written as arrays, and the refused EDID chunks, being pairs, as an array of
// two-element arrays. A new fault needs its key here and in FaultsFromJson, or it is lost when the
// state is saved and loaded.
json FaultsToJson(const CardFaults& faults) {
  return {{"unplug_after", faults.unplugAfter},
          {"transfers", faults.transfers},
          {"refuse_flash_mode", faults.refuseFlashMode},
          {"refuse_leave_flash_mode", faults.refuseLeaveFlashMode},
          {"refuse_size_record", faults.refuseSizeRecord},
          {"refuse_reset", faults.refuseReset},
          {"erase_never_finishes", faults.eraseNeverFinishes},
          {"refused_pages", faults.refusedPages},
          {"held_page", faults.heldPage},
          {"hold_flash_mode", faults.holdFlashMode},
          {"waiting_at_hold", faults.waitingAtHold},
          {"boot_loader_silent", faults.bootLoaderSilent},
          {"bridge_silent", faults.bridgeSilent},
          {"refuse_bridge_writes", faults.refuseBridgeWrites},
          {"edid_absent", faults.absentEdidMemories},
          {"refused_edid_chunks", faults.refusedEdidChunks}};
}

CardFaults FaultsFromJson(const json& object) {
  CardFaults faults;
  faults.unplugAfter = object.value("unplug_after", 0);
  faults.transfers = object.value("transfers", 0);
  faults.refuseFlashMode = object.value("refuse_flash_mode", false);
  faults.refuseLeaveFlashMode = object.value("refuse_leave_flash_mode", false);
  faults.refuseSizeRecord = object.value("refuse_size_record", false);
  faults.refuseReset = object.value("refuse_reset", false);
  faults.eraseNeverFinishes = object.value("erase_never_finishes", false);
  // at() throws on a missing key, so the sets are read only when present and otherwise keep their
  // initial value.
  if (object.contains("refused_pages")) faults.refusedPages = object.at("refused_pages").get<std::set<int>>();
  // The fallback is -1, unlike the counters above, so that a missing key does not name page 0.
  faults.heldPage = object.value("held_page", -1);
  faults.holdFlashMode = object.value("hold_flash_mode", false);
  faults.waitingAtHold = object.value("waiting_at_hold", false);
  faults.bootLoaderSilent = object.value("boot_loader_silent", false);
  faults.bridgeSilent = object.value("bridge_silent", false);
  faults.refuseBridgeWrites = object.value("refuse_bridge_writes", false);
  if (object.contains("edid_absent")) {
    faults.absentEdidMemories = object.at("edid_absent").get<std::set<std::uint8_t>>();
  }
  if (object.contains("refused_edid_chunks")) {
    // For example [[80,1],[80,2]] gives two pairs; a repeated pair collapses into one, as in any
    // set.
    faults.refusedEdidChunks = object.at("refused_edid_chunks").get<std::set<std::pair<std::uint8_t, std::uint8_t>>>();
  }
  return faults;
}

json FlashToJson(const FlashState& flash) {
  return {{"writing_mode", flash.writingMode},
          {"erase_polls_left", flash.erasePollsLeft},
          {"erase_ends_at_ms", flash.eraseEndsAtMs},
          {"erase_hung", flash.eraseHung},
          {"dp_end_markers", flash.displayPortEndMarkers}};
}

FlashState FlashFromJson(const json& object) {
  FlashState flash;
  flash.writingMode = object.value("writing_mode", false);
  flash.erasePollsLeft = object.value("erase_polls_left", 0);
  // value() returns the type of its fallback, so the 64-bit zero matters: a time such as
  // 1800000000000 ms does not fit the int that a plain 0 would ask for.
  flash.eraseEndsAtMs = object.value("erase_ends_at_ms", std::int64_t{0});
  flash.eraseHung = object.value("erase_hung", false);
  flash.displayPortEndMarkers = object.value("dp_end_markers", 0);
  // A negative count of remaining polls has no meaning here and makes the whole document invalid.
  if (flash.erasePollsLeft < 0) throw std::runtime_error("bad erase_polls_left");
  return flash;
}

// Same layout as the registers, with the memory's address as the key, which is why EdidFromJson
// can start from RegistersFromJson.
json EdidToJson(const std::map<std::uint8_t, std::vector<std::uint8_t>>& memories) {
  json object = json::object();
  for (const auto& [address, bytes] : memories) object[RegisterKey(address)] = HexBytes(bytes);
  return object;
}

std::map<std::uint8_t, std::vector<std::uint8_t>> EdidFromJson(const json& object) {
  std::map<std::uint8_t, std::vector<std::uint8_t>> memories = RegistersFromJson(object);
  for (const auto& [address, bytes] : memories) {
    // RegistersFromJson has checked the keys and the hex but takes any length, so the size is
    // checked here: a 128-byte memory is refused, not padded.
    if (bytes.size() != kEdidMemorySize) {
      throw std::runtime_error("EDID memory " + RegisterKey(address) + " not 256 bytes");
    }
  }
  return memories;
}

// An unknown name is an error and not a fallback to normal; only a missing key gets that default,
// in CardFromJson.
RunMode ModeFrom(const std::string& name) {
  std::optional<RunMode> mode = ModeFromName(name);
  if (!mode) throw std::runtime_error("bad mode " + name);
  return *mode;
}

json FunctionToJson(const CaptureFunction& function) {
  return {{"announced", function.announced},
          {"name", OptionalString(function.friendlyName)},
          {"tone_amplitude", function.toneAmplitude}};
}

CaptureFunction FunctionFromJson(const json& object) {
  // The values are matched to CaptureFunction by position, so their order must follow its fields.
  // An empty object gives an announced function without a name and with amplitude 0.25, which
  // CardFromJson relies on for a missing entry.
  return {object.value("announced", true), OptionalStringFrom(object, "name"), object.value("tone_amplitude", 0.25)};
}

// Some keys group fields that lie flat in CardState: flash_names, media and tone_map. CardFromJson
// must unpack the same nesting, and a field added to only one of the two does not survive a save
// and load.
json CardToJson(const CardState& card) {
  return {
      {"model", ModelName(card.ids)},
      {"serial", card.serial},
      {"pending_serial", OptionalString(card.pendingSerial)},
      {"instance_id", card.instanceId},
      {"instance_id_fixed", card.instanceIdFixed},
      {"port", card.port},
      {"product", card.product},
      {"manufacturer", card.manufacturer},
      {"hid_interfaces", card.hidInterfaces},
      {"presence", kPresenceNames[static_cast<int>(card.presence)]},
      {"returns_at_ms", card.returnAtMs},
      {"boots", card.boots},
      {"mode", std::string(ModeName(card.mode))},
      {"ram_boot", card.ramBoot},
      {"factory_image", card.factoryImage},
      {"faults", FaultsToJson(card.faults)},
      {"flash", FlashToJson(card.flash)},
      {"signal", SignalToJson(card.signal)},
      {"registers", RegistersToJson(card.registers)},
      {"saved_registers", RegistersToJson(card.savedRegisters)},
      {"version_block", card.versionBlock ? json(HexBytes(*card.versionBlock)) : json(nullptr)},
      {"flash_names", {{"video", OptionalString(card.flashVideoName)}, {"audio", OptionalString(card.flashAudioName)}}},
      {"media", {{"video", FunctionToJson(card.videoFunction)}, {"audio", FunctionToJson(card.audioFunction)}}},
      {"xo3_update_requests", card.xo3UpdateRequests},
      {"tone_map", {{"high_bits", card.toneMapHighBits}, {"stream", HexBytes(card.toneMapStream)}}},
      {"edid", EdidToJson(card.edid)},
  };
}

Presence PresenceFrom(const std::string& name) {
  // The position in kPresenceNames is the enum's value, in both directions: "resetting" at index 1
  // becomes Presence 1. A new presence needs its name at the matching place and a higher bound
  // here.
  for (int i = 0; i < 3; ++i) {
    if (name == kPresenceNames[i]) return static_cast<Presence>(i);
  }
  throw std::runtime_error("bad presence " + name);
}

// A bus written before cards kept their port has each card at its slot's.
CardState CardFromJson(const json& object, int number) {
  CardState card;
  // The model is the one key a card must have, and it is read first because the factory EDID at
  // the end depends on it.
  card.ids = ModelFrom(object.at("model"));
  card.serial = object.value("serial", "");
  card.pendingSerial = OptionalStringFrom(object, "pending_serial");
  card.instanceId = object.value("instance_id", "");
  card.instanceIdFixed = object.value("instance_id_fixed", false);
  // With no port stored, card 3 gets "1-3".
  card.port = object.value("port", SlotPortPath(number));
  card.product = object.value("product", "");
  card.manufacturer = object.value("manufacturer", "");
  card.hidInterfaces = object.value("hid_interfaces", 1);
  // A count outside 1 to kMaxHidInterfaces rejects the document here, before any other code can
  // use it.
  if (card.hidInterfaces < 1 || card.hidInterfaces > kMaxHidInterfaces) throw std::runtime_error("bad hid_interfaces");
  card.presence = PresenceFrom(object.value("presence", "present"));
  card.returnAtMs = object.value("returns_at_ms", std::int64_t{0});
  card.boots = object.value("boots", std::uint64_t{0});
  card.mode = ModeFrom(object.value("mode", "normal"));
  card.ramBoot = object.value("ram_boot", false);
  card.factoryImage = object.value("factory_image", true);
  // Each absent section leaves that part of the card as CardState initialises it, so shorter
  // documents still load.
  if (object.contains("faults")) card.faults = FaultsFromJson(object.at("faults"));
  if (object.contains("flash")) card.flash = FlashFromJson(object.at("flash"));
  if (object.contains("signal")) card.signal = SignalFromJson(object.at("signal"));
  if (object.contains("registers")) card.registers = RegistersFromJson(object.at("registers"));
  if (object.contains("saved_registers")) card.savedRegisters = RegistersFromJson(object.at("saved_registers"));
  if (object.contains("version_block") && !object.at("version_block").is_null()) {
    card.versionBlock = ParseHexBytes(object.at("version_block").get<std::string>());
    // ParseHexBytes returns nothing for bad hex, which would look just like a card without a
    // version block; throwing keeps the two apart.
    if (!card.versionBlock) throw std::runtime_error("bad version_block");
  }
  if (object.contains("flash_names")) {
    card.flashVideoName = OptionalStringFrom(object.at("flash_names"), "video");
    card.flashAudioName = OptionalStringFrom(object.at("flash_names"), "audio");
  }
  if (object.contains("media")) {
    // A missing video or audio entry is read as an empty object, so FunctionFromJson supplies its
    // defaults.
    card.videoFunction = FunctionFromJson(object.at("media").value("video", json::object()));
    card.audioFunction = FunctionFromJson(object.at("media").value("audio", json::object()));
  }
  card.xo3UpdateRequests = object.value("xo3_update_requests", 0);
  if (object.contains("tone_map")) {
    const json& toneMap = object.at("tone_map");
    card.toneMapHighBits = toneMap.value("high_bits", std::uint8_t{0});
    // Unlike the version block, a stream that is not valid hex is read as an empty one and does
    // not reject the card.
    card.toneMapStream = ParseHexBytes(toneMap.value("stream", "")).value_or(std::vector<std::uint8_t>{});
  }
  // Only a missing key brings in the factory memories. An "edid" object that is present but empty
  // stays empty, so a card saved without memories does not regain them on loading.
  card.edid = object.contains("edid") ? EdidFromJson(object.at("edid")) : FactoryEdidMemories(card.ids);
  return card;
}

json EventToJson(const BusEvent& event) {
  return {{"sequence", event.sequence},
          {"card", event.card},
          {"kind", event.arrival ? "arrival" : "removal"},
          {"model", ModelName(event.ids)}};
}

BusEvent EventFromJson(const json& object) {
  BusEvent event;
  // Events have no defaults: a missing sequence, card, kind or model throws and fails the whole
  // document.
  event.sequence = object.at("sequence").get<std::uint64_t>();
  event.card = object.at("card").get<int>();
  // Any kind other than "arrival" counts as a removal.
  event.arrival = object.at("kind").get<std::string>() == "arrival";
  event.ids = ModelFrom(object.at("model"));
  return event;
}

}  // namespace

std::string SlotPortPath(int number) { return "1-" + std::to_string(number); }

// The port stands in for an empty serial. Ids 1234 and ABCD with no serial on port 1-2 give
// USB\VID_1234&PID_ABCD\1-2; the prefix is 22 characters long, well within the buffer.
std::string MakeInstanceId(UsbIds ids, const std::string& serial, const std::string& port) {
  char prefix[40];
  std::snprintf(prefix, sizeof(prefix), "USB\\VID_%04X&PID_%04X\\", ids.vendorId, ids.productId);
  return prefix + (serial.empty() ? port : serial);
}

void RecordEvent(BusJournal& journal, int card, bool arrival, UsbIds ids) {
  // The counter is raised before use, so the newest event carries journal.sequence itself.
  // Dropping old events below does not lower it, so the numbers keep rising while the list stays
  // at kJournalLength or shorter.
  journal.events.push_back(BusEvent{++journal.sequence, card, arrival, ids});
  while (journal.events.size() > kJournalLength) journal.events.pop_front();
}

json ToJson(const BusState& state) {
  json cards = json::array();
  for (const CardState& card : state.cards) cards.push_back(CardToJson(card));
  json events = json::array();
  for (const BusEvent& event : state.journal.events) events.push_back(EventToJson(event));
  json document = {{"reset_delay_ms", state.resetDelayMs},
                   {"erase_busy_polls", state.eraseBusyPolls},
                   {"cards", std::move(cards)},
                   {"journal", {{"sequence", state.journal.sequence}, {"events", std::move(events)}}}};
  // The replay key exists only while there is a replay; FromJson takes its absence to mean none.
  if (state.replay) {
    document["replay"] = {{"recording", state.replay->recording}, {"next_exchange", state.replay->nextExchange}};
    // Left out when empty, which FromJson reads back as the same empty text.
    if (!state.replay->divergence.empty()) document["replay"]["diverged"] = state.replay->divergence;
  }
  return document;
}

Status FromJson(const json& document, BusState& state) {
  try {
    // Everything is parsed into a local state, so an exception halfway leaves the caller's `state`
    // untouched.
    BusState parsed;
    // This also rejects a document that is not an object, such as an array, because value() throws
    // on it.
    parsed.resetDelayMs = document.value("reset_delay_ms", kDefaultResetDelayMs);
    parsed.eraseBusyPolls = document.value("erase_busy_polls", kDefaultEraseBusyPolls);
    if (parsed.eraseBusyPolls < 0) throw std::runtime_error("bad erase_busy_polls");
    // Checked before any card is parsed, so an oversized list is refused at once.
    if (document.at("cards").size() > kMaxCards) throw std::runtime_error("more cards than a bus holds");
    for (const json& card : document.at("cards")) {
      // Cards are numbered from 1 by their place in the array: the first is parsed while the list
      // is empty, 0 + 1 = 1. The order of the array therefore matters.
      parsed.cards.push_back(CardFromJson(card, static_cast<int>(parsed.cards.size()) + 1));
    }
    if (document.contains("journal")) {
      const json& journal = document.at("journal");
      parsed.journal.sequence = journal.value("sequence", std::uint64_t{0});
      for (const json& event : journal.value("events", json::array())) {
        parsed.journal.events.push_back(EventFromJson(event));
      }
    }
    if (document.contains("replay")) {
      const json& replay = document.at("replay");
      // A replay must name its recording and its next exchange; only the divergence may be absent.
      parsed.replay = ReplayCursor{replay.at("recording").get<std::string>(), replay.at("next_exchange").get<int>(),
                                   replay.value("diverged", std::string())};
    }
    state = std::move(parsed);
    return {};
  } catch (const std::exception& failure) {
    // Catches the JSON library's exceptions as well as the ones thrown above, so a bad mode x
    // reads "not a simulated bus: bad mode x".
    return Status::Failure(StatusKind::InvalidInput, std::string("not a simulated bus: ") + failure.what());
  }
}

}  // namespace torvel::sim
