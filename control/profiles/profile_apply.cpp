// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/profiles/profile_apply.h"

#include <algorithm>
#include <set>

#include "base/sha256.h"
#include "control/jobs/card_jobs.h"
#include "control/jobs/service_history.h"
#include "control/my_uvc_control.h"

namespace torvel {
namespace {

// An entry of a profile: a setting of the catalogue, or a port's EDID.
struct Entry {
  const Setting* setting = nullptr;  // null: the EDID of `port`
  int port = 0;

  std::string Name() const { return setting ? std::string(setting->name) : "edid " + EdidPortName(port); }
};

// The entries of the profile in the order apply writes them (see the header for why).
std::vector<Entry> WriteOrder(const Profile& profile) {
  std::vector<Entry> entries;
  for (bool resetting : {true, false}) {
    for (const Setting& setting : SettingsCatalogue()) {
      if (setting.resetsCard == resetting && profile.settings.contains(std::string(setting.name))) {
        entries.push_back({&setting, 0});
      }
    }
  }
  for (const auto& [port, edid] : profile.edids) entries.push_back({nullptr, port});
  return entries;
}

std::string ModelText(UsbIds ids) { return ModelName(ids) + " (" + IdsText(ids) + ")"; }

UsbIds CardModel(const MyUVCControl& control) {
  return {static_cast<std::uint16_t>(control.VendorId()), static_cast<std::uint16_t>(control.ProductId())};
}

Status LastFailure(const MyUVCControl& control, const std::string& what) {
  std::string busy = control.BusyReason();
  if (!busy.empty()) return Status::Failure(StatusKind::Busy, what + ": " + busy);
  std::string reason = control.LastError();
  return Status::Failure(what + ": " + (reason.empty() ? "the card refused" : reason));
}

std::string EdidDigest(const ProfileEdid& edid) { return "sha256:" + Sha256Hex(edid); }

// What the card holds for the entry, as the reports show it.
Status ReadEntry(MyUVCControl& control, const Entry& entry, nlohmann::json& value) {
  if (entry.setting) {
    int read = 0;
    if (!ReadSetting(control, *entry.setting, read)) return LastFailure(control, "read " + entry.Name());
    value = SettingValueJson(*entry.setting, read);
    return Status::Ok();
  }
  ProfileEdid edid{};
  if (!control.ReadEdid(edid.data(), entry.port)) return LastFailure(control, "read the " + entry.Name());
  value = EdidDigest(edid);
  return Status::Ok();
}

nlohmann::json WantedValue(const Profile& profile, const Entry& entry) {
  if (entry.setting) return SettingValueJson(*entry.setting, profile.settings.at(std::string(entry.setting->name)));
  return EdidDigest(profile.edids.at(entry.port));
}

Status WriteEdid(MyUVCControl& control, const Entry& entry, const ProfileEdid& edid, const std::string& file) {
  EdidWriteOptions options;
  options.backup = true;  // the port's EDID before the profile is kept, as every front end does
  options.fileName = file;
  auto job = EdidWriteJob::Create(control, entry.port, edid, options);
  if (job->Start()) job->Wait();
  Status outcome = job->Outcome();
  return outcome.ok() ? outcome
                      : Status::Failure(outcome.kind(), "write the " + entry.Name() + ": " + outcome.reason());
}

Status WriteEntry(MyUVCControl& control, const Profile& profile, const Entry& entry,
                  const ProfileApplyOptions& options) {
  if (!entry.setting) return WriteEdid(control, entry, profile.edids.at(entry.port), options.fileName);
  int value = profile.settings.at(std::string(entry.setting->name));
  // A write refused because another holder has the card reports no failure of its own.
  if (!WriteSetting(control, *entry.setting, value) || !control.BusyReason().empty()) {
    return LastFailure(control, "write " + entry.Name());
  }
  if (entry.setting->resetsCard && options.waitForReturn && !options.waitForReturn()) {
    return Status::Failure(entry.Name() + " written, but the card did not come back after its reset");
  }
  return Status::Ok();
}

// Writes the entry and reads it back; ok when the card now holds what the profile asks.
Status WriteAndVerify(MyUVCControl& control, const Profile& profile, const Entry& entry, ProfileItem& item,
                      const ProfileApplyOptions& options) {
  if (Status written = WriteEntry(control, profile, entry, options); !written.ok()) return written;
  nlohmann::json now;
  if (Status read = ReadEntry(control, entry, now); !read.ok()) return read;
  if (now != item.profile) {
    return Status::Failure(entry.Name() + ": wrote " + item.profile.dump() + ", the card reads back " + now.dump());
  }
  item.changed = true;
  return Status::Ok();
}

void RecordApply(MyUVCControl& control, const ProfileApplyReport& report, const ProfileApplyOptions& options) {
  HistoryEntry entry;
  entry.action = "profile apply";
  entry.card = HistoryCardOf(control);
  entry.file = options.fileName;
  entry.sha256 = options.sha256;
  entry.outcome = report.outcome;
  nlohmann::json changed = nlohmann::json::object();
  for (const ProfileItem& item : report.items) {
    if (item.changed) changed[item.name] = {{"before", item.card}, {"after", item.profile}};
  }
  entry.details["changed"] = changed;
  RecordHistory(entry);
}

}  // namespace

bool ProfileApplyReport::Changed() const {
  return std::any_of(items.begin(), items.end(), [](const ProfileItem& item) { return item.changed; });
}

Status ReadCardProfile(MyUVCControl& control, bool withEdids, Profile& profile) {
  Profile read;
  read.model = CardModel(control);
  read.serial = control.OpenedSerial();
  for (const Setting& setting : SettingsCatalogue()) {
    if (!setting.readable()) continue;
    int value = 0;
    if (!ReadSetting(control, setting, value)) return LastFailure(control, "read " + std::string(setting.name));
    read.settings[std::string(setting.name)] = value;
  }
  // Ports that share a memory on this model are one EDID: the first port names it.
  std::set<std::uint8_t> addresses;
  for (int port = kEdidPortTypes.low; withEdids && port <= kEdidPortTypes.high; ++port) {
    ProfileEdid edid{};
    if (!addresses.insert(control.EdidAddress(port)).second) continue;
    if (control.ReadEdid(edid.data(), port)) read.edids[port] = edid;
  }
  profile = std::move(read);
  return Status::Ok();
}

Status CheckProfileModel(const MyUVCControl& control, const Profile& profile) {
  if (profile.model == CardModel(control)) return Status::Ok();
  return Status::Failure(StatusKind::InvalidInput, "the profile is for " + ModelText(profile.model) +
                                                       ", this card is " + ModelText(CardModel(control)));
}

Status CompareProfile(MyUVCControl& control, const Profile& profile, std::vector<ProfileItem>& items) {
  items.clear();
  for (const Entry& entry : WriteOrder(profile)) {
    ProfileItem item{entry.Name(), nullptr, WantedValue(profile, entry)};
    if (Status read = ReadEntry(control, entry, item.card); !read.ok()) return read;
    item.differs = item.card != item.profile;
    items.push_back(std::move(item));
  }
  return Status::Ok();
}

ProfileApplyReport ApplyProfile(MyUVCControl& control, const Profile& profile, const ProfileApplyOptions& options) {
  ProfileApplyReport report;
  report.outcome = CheckProfileModel(control, profile);
  if (report.outcome.ok()) report.outcome = CompareProfile(control, profile, report.items);
  if (!report.outcome.ok() || options.check) return report;
  std::vector<Entry> entries = WriteOrder(profile);
  for (std::size_t i = 0; i < entries.size() && report.outcome.ok(); ++i) {
    if (report.items[i].differs) {
      report.outcome = WriteAndVerify(control, profile, entries[i], report.items[i], options);
    }
  }
  // Past the comparison a failure is a write that went wrong: it is recorded as well.
  if (report.Changed() || !report.outcome.ok()) RecordApply(control, report, options);
  return report;
}

}  // namespace torvel
