// SPDX-License-Identifier: LGPL-2.1-or-later
// The machine-wide checks of `torvelctl doctor` and their order; the per-card ones are in
// doctor_card_checks.cpp.
#include "cli/doctor_checks.h"

#include <algorithm>

#include "cli/doctor_tables.h"
#include "cli/recovery_hint.h"
#include "control/cards/card_catalogue.h"
#include "platform/registry.h"

namespace torvel::cli {
namespace {

// Builds the rows of a doctor run and folds them into an exit code. RunDoctorChecks returns early
// when the simulator cannot be used; otherwise it adds the host, lock folder and media rows, lets
// CheckCard add those of each listed card, and ends with the cards that wait for recovery. A
// problem found by one check does not stop the next, so a single run shows them together.
// DoctorExit looks only at the verdicts of the finished list.
constexpr char kInstallRule[] =
    "install the package (sudo apt install ./uvc-torvel_*.deb), or from the source tree: "
    "sudo cp packaging/70-uvc-torvel.rules /etc/udev/rules.d/ && sudo udevadm control --reload && "
    "sudo udevadm trigger; then unplug and plug in the card";

DoctorCheck Ok(std::string name, std::string detail) { return {std::move(name), Verdict::Ok, std::move(detail), {}}; }

DoctorCheck RuleCheck(HostFacts& facts) {
  std::string installed = facts.InstalledRule(kAccessRuleFile);
  if (!installed.empty()) return Ok("udev rule", installed);
  return {"udev rule", Verdict::Problem, std::string(kAccessRuleFile) + " is in none of udev's rules folders",
          kInstallRule};
}

DoctorCheck RuntimeDirectoryCheck(HostFacts& facts) {
  if (std::optional<std::string> directory = facts.RuntimeDirectory()) return Ok("runtime directory", *directory);
  return {"runtime directory", Verdict::Problem,
          "XDG_RUNTIME_DIR is not set: the panel's instance marker and the card locks fall back to the temp folder",
          "log in through the desktop or a login shell (systemd-logind sets it), or export "
          "XDG_RUNTIME_DIR=/run/user/$(id -u)"};
}

DoctorCheck LockFolderCheck(CardLocks* locks) {
  // A platform without card locks has nothing to test, so this is CouldNotLook and not a problem.
  if (locks == nullptr) return {"card locks", Verdict::CouldNotLook, "this platform keeps no card locks", {}};
  std::string folder;
  Status usable = locks->CheckFolder(&folder);
  if (usable.ok()) return Ok("card locks", folder.empty() ? "no folder needed" : folder + " usable");
  return {"card locks", Verdict::Problem, usable.reason(),
          "make the folder yours and private (chmod 700), or remove it so that it is made anew"};
}

// Tells whether every element of one alternative exists. missing is filled only while it is empty,
// so when several alternatives fail it keeps what the first one lacks, which is the one the need's
// package brings.
bool AlternativePresent(std::string_view elements, std::vector<std::string>& missing) {
  std::vector<std::string> absent;
  for (std::size_t at = 0; at < elements.size();) {
    // After the last name find returns npos, which min turns into the length. In "videoscale
    // videoconvert" the names end at 10 and 23; at becomes 11 and then 24, which is past the end
    // and stops the loop.
    std::size_t end = std::min(elements.find(' ', at), elements.size());
    std::string element(elements.substr(at, end - at));
    if (!MediaElementAvailable(element)) absent.push_back(element);
    at = end + 1;
  }
  if (missing.empty()) missing = absent;
  return absent.empty();
}

DoctorCheck MediaElementsCheck() {
  std::string missing, packages;
  for (const MediaNeed& need : kMediaNeeds) {
    std::vector<std::string> absent;
    bool met = false;
    for (std::string_view alternative : need.alternatives) {
      // An unused second slot is empty and must be skipped: AlternativePresent would find nothing
      // absent in it and the need would count as met. Once one alternative is met, the rest are
      // not asked.
      met = met || (!alternative.empty() && AlternativePresent(alternative, absent));
    }
    // absent may hold names even here, left by a first alternative that failed. They are dropped:
    // without videoconvertscale, but with videoscale and videoconvert, preview scaling is met.
    if (met) continue;
    for (const std::string& element : absent) missing += (missing.empty() ? "" : ", ") + element;
    missing += " (" + std::string(need.purpose) + ")";
    // Needs can share a package. If videoflip and autoaudiosink are both missing,
    // gstreamer1.0-plugins-good is still listed once.
    if (packages.find(need.package) == std::string::npos) packages += " " + std::string(need.package);
  }
  if (missing.empty()) return Ok("GStreamer elements", "every element the capture graphs create is present");
  return {"GStreamer elements", Verdict::Problem, "missing: " + missing, "sudo apt install" + packages};
}

// The recovery talks to the card through its USB device node: this user must be able to open it.
void RecoveryAccessChecks(HostFacts& facts, const WaitingCard& card, std::vector<DoctorCheck>& checks) {
  // Gives one row for each USB node with these ids, and none when the host lists no such node.
  for (const UsbDeviceNode& node : facts.UsbDeviceNodes(card.ids)) {
    Status access = facts.AccessOf(node.node);
    std::string where = IdsText(card.ids) + " at " + node.port + ": ";
    if (access.ok()) {
      checks.push_back(Ok("recovery access", where + node.node + " readable and writable, as recover needs"));
    } else {
      checks.push_back({"recovery access", Verdict::Problem, where + access.reason(), NodeAccessFix(facts)});
    }
  }
}

void RecoveryChecks(Platform& platform, const std::string& simDirectory, std::vector<DoctorCheck>& checks) {
  std::vector<UsbIds> seen;
  for (const WaitingCard& card : CardsWaitingForRecovery(platform)) {
    checks.push_back({"card waiting for recovery", Verdict::Problem,
                      IdsText(card.ids) + " card without working firmware, " + card.state,
                      "recover it with: " + RecoverCommand(simDirectory)});
    // Two waiting cards with the same ids get a row each above, but the access checks run only for
    // the first, because the lookup goes by ids and not by card.
    if (platform.hostFacts == nullptr || std::find(seen.begin(), seen.end(), card.ids) != seen.end()) continue;
    seen.push_back(card.ids);  // every node of these ids is checked once
    RecoveryAccessChecks(*platform.hostFacts, card, checks);
  }
}

}  // namespace

const char* VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok: return "ok";
    case Verdict::Problem: return "problem";
    default: return "not checked";
  }
}

std::vector<DoctorCheck> RunDoctorChecks(Platform& platform, const std::string& simDirectory) {
  if (std::string problem = SimulatorProblem(platform); !problem.empty()) {
    // This row stands alone, and its verdict makes the exit code 3.
    return {{"simulator", Verdict::CouldNotLook, problem, "torvelctl sim init " + simDirectory}};
  }
  std::vector<DoctorCheck> checks;
  if (platform.hostFacts == nullptr) {
    checks.push_back({"host", Verdict::CouldNotLook, "this platform answers no questions about the host", {}});
  } else {
    checks.push_back(RuleCheck(*platform.hostFacts));
    checks.push_back(RuntimeDirectoryCheck(*platform.hostFacts));
  }
  checks.push_back(LockFolderCheck(platform.cardLocks.get()));
  checks.push_back(MediaElementsCheck());
  std::vector<ListedCard> cards = ListCards(platform);
  for (const ListedCard& card : cards) CheckCard(platform, card, checks);
  RecoveryChecks(platform, simDirectory, checks);
  // A card that waits for recovery already has its own row, so this one appears only when both
  // lists are empty.
  if (cards.empty() && CardsWaitingForRecovery(platform).empty()) {
    checks.push_back({"cards", Verdict::CouldNotLook, "no supported capture card found",
                      "plug the card into a USB 3 port (lsusb should list it), then run doctor again"});
  }
  return checks;
}

int DoctorExit(std::span<const DoctorCheck> checks) {
  auto any = [&](Verdict verdict) {
    return std::any_of(checks.begin(), checks.end(),
                       [&](const DoctorCheck& check) { return check.verdict == verdict; });
  };
  // A problem outranks a check that could not look. Ok, CouldNotLook and Problem together give 1,
  // Ok and CouldNotLook give 3, and an empty list gives 0.
  if (any(Verdict::Problem)) return 1;
  return any(Verdict::CouldNotLook) ? 3 : 0;
}

}  // namespace torvel::cli
