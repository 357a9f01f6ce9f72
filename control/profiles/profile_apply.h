// SPDX-License-Identifier: LGPL-2.1-or-later
// A profile against a card: reading the card's settings as a profile, comparing, and applying only
// what differs, in a safe order, verified by reading back.
//
// The order: settings that reset the card (the transfer mode) first, then the other settings in the
// catalogue's order, then the EDIDs. The reset goes first because every value written before it
// would have to survive the card leaving the bus and starting again; written after it, each value is
// set on the card as it now runs and its read-back checks that card, not the one before the reset.
// The EDIDs come last: each is a job of 32 chunks that keeps the port's old EDID first, and a quick
// setting should not wait behind one that may fail.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/status.h"
#include "control/profiles/profile.h"

namespace torvel {

class MyUVCControl;

// One entry of a profile against the card: a setting, or a port's EDID ("edid hdmi").
struct ProfileItem {
  std::string name;
  nlohmann::json card;     // what the card held before (an EDID by its SHA-256)
  nlohmann::json profile;  // what the profile asks for
  bool differs = false;
  bool changed = false;  // apply only: written and read back as the profile asks
};

// The card's settings as a profile: every setting it can report and take, and with `withEdids` the
// EDID of each input port that has its own memory and answers. Ok, or the read that failed.
Status ReadCardProfile(MyUVCControl& control, bool withEdids, Profile& profile);

// Ok when the profile is for the model of the opened card; otherwise (InvalidInput) both models.
Status CheckProfileModel(const MyUVCControl& control, const Profile& profile);

// One item per entry of the profile, in the order apply writes them, each with what the card holds.
Status CompareProfile(MyUVCControl& control, const Profile& profile, std::vector<ProfileItem>& items);

struct ProfileApplyOptions {
  bool check = false;  // compare only: send no write
  // Called after a setting that resets the card; false when the card did not come back.
  std::function<bool()> waitForReturn;
  std::string fileName;  // the profile's file and the SHA-256 of its bytes, for the history
  std::string sha256;
};

struct ProfileApplyReport {
  std::vector<ProfileItem> items;  // each entry, in the order written; `changed` set once verified
  Status outcome;                  // ok, or the first step that failed (nothing after it was written)
  bool Changed() const;
};

// Writes each entry that differs, in the safe order, and reads it back. Stops at the first failure.
// An apply that changed something (or failed after changing something) writes one history line,
// action "profile apply". With options.check nothing is written: `differs` says what would change.
ProfileApplyReport ApplyProfile(MyUVCControl& control, const Profile& profile, const ProfileApplyOptions& options);

}  // namespace torvel
