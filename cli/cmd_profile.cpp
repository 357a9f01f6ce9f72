// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl profile save|diff|apply: a card's settings as a file, compared with the card and put
// back. The rules (what a profile holds, the order, the comparison) are the core's
// (control/profiles/); this file reads the words and prints.

#include "base/file_output.h"
#include "base/sha256.h"
#include "cli/card_selection.h"
#include "cli/commands.h"
#include "control/jobs/service_history.h"
#include "control/profiles/profile_apply.h"
#include "control/profiles/profile_binding.h"
#include "firmware/firmware_file.h"

namespace torvel::cli {
namespace {

constexpr std::size_t kMaxProfileFile = 64 * 1024;  // a profile is a few kilobytes, even with EDIDs

struct ProfileFile {
  std::string path;
  Profile profile;
  std::string sha256;  // of the file's bytes, for the history
};

// Reads and parses the file; on failure reports why (nothing has been sent) and returns nullopt.
std::optional<ProfileFile> LoadProfile(Context& context, const std::string& path, int& exitCode) {
  std::vector<std::uint8_t> bytes;
  if (Status read = firmware::ReadFileOnce(path, kMaxProfileFile, bytes); !read.ok()) {
    exitCode = context.Fail(kExitBadInput, "cannot read the profile: " + read.reason());
    return std::nullopt;
  }
  if (bytes.size() > kMaxProfileFile) {
    exitCode = context.Fail(kExitBadInput, path + " is too large for a profile");
    return std::nullopt;
  }
  std::string text(bytes.begin(), bytes.end());
  ProfileFile file{path, {}, Sha256Hex(bytes)};
  if (Status parsed = ParseProfile(text, file.profile); !parsed.ok()) {
    exitCode = context.Fail(kExitBadInput, path + ": " + parsed.reason() + "; nothing was sent to the card");
    return std::nullopt;
  }
  return file;
}

std::string ValueText(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

int FailWith(Context& context, const MyUVCControl& control, const Status& failure) {
  int code = failure.kind() == StatusKind::InvalidInput ? kExitBadInput : kExitDeviceFailed;
  return context.Fail(code, BusyOr(control, failure.reason()));
}

// --- save ---

int Save(Context& context, Args args) {
  bool withEdids = args.size() == 2 && args[1] == "--with-edid";
  if (args.empty() || args.size() > 2 || (args.size() == 2 && !withEdids)) {
    return context.Usage("profile save", "profile save takes a file and optionally --with-edid");
  }
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  Profile profile;
  if (Status read = ReadCardProfile(*control, withEdids, profile); !read.ok()) return FailWith(context, *control, read);
  nlohmann::json document = ProfileJson(profile);
  std::string text = document.dump(2) + "\n";
  std::string reason;
  if (!WriteWholeFile(args[0], {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &reason)) {
    return context.Fail(kExitBadInput, "cannot write the profile: " + reason);
  }
  nlohmann::json ports = nlohmann::json::array();
  for (const auto& [port, edid] : profile.edids) ports.push_back(EdidPortName(port));
  context.Print("saved " + std::to_string(profile.settings.size()) + " settings" +
                    (withEdids ? " and " + std::to_string(ports.size()) + " EDIDs" : "") + " of " +
                    ModelName(profile.model) + " " + profile.serial + " to " + args[0] + "\n",
                {{"file", args[0]},
                 {"model", document["model"]},
                 {"serial", profile.serial},
                 {"settings", document["settings"]},
                 {"edids", ports}});
  return kExitOk;
}

// --- diff ---

int Diff(Context& context, Args args) {
  if (args.size() != 1) return context.Usage("profile diff", "profile diff takes one profile file");
  int exitCode = kExitOk;
  std::optional<ProfileFile> file = LoadProfile(context, args[0], exitCode);
  if (!file) return exitCode;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  std::vector<ProfileItem> items;
  Status compared = CheckProfileModel(*control, file->profile);
  if (compared.ok()) compared = CompareProfile(*control, file->profile, items);
  if (!compared.ok()) return FailWith(context, *control, compared);
  std::string text;
  nlohmann::json listed = nlohmann::json::array();
  bool differs = false;
  for (const ProfileItem& item : items) {
    differs = differs || item.differs;
    if (item.differs)
      text += item.name + ": card " + ValueText(item.card) + ", profile " + ValueText(item.profile) + "\n";
    listed.push_back(
        {{"setting", item.name}, {"card", item.card}, {"profile", item.profile}, {"differs", item.differs}});
  }
  if (!differs) text = "the card holds the profile's " + std::to_string(items.size()) + " settings\n";
  context.Print(text, {{"file", args[0]}, {"differs", differs}, {"items", listed}});
  return differs ? kExitDeviceFailed : kExitOk;  // as diff(1): 1 when something differs
}

// --- apply ---

struct ApplyRequest {
  std::string file;    // empty with --bound
  bool bound = false;  // look the card's profile up in `directory`
  std::string directory = kBoundProfileDirectory;
  bool check = false;
};

std::optional<ApplyRequest> ParseApply(Args args) {
  ApplyRequest request;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--check") {
      request.check = true;
    } else if (args[i] == "--bound") {
      request.bound = true;
    } else if (args[i] == "--profiles" && i + 1 < args.size()) {
      request.directory = args[++i];
    } else if (!args[i].starts_with("-") && request.file.empty()) {
      request.file = args[i];
    } else {
      return std::nullopt;
    }
  }
  if (request.bound == !request.file.empty()) return std::nullopt;
  return request;
}

std::string OutcomeOf(const ProfileItem& item, bool check) {
  if (!item.differs) return "unchanged";
  if (check) return "would change";
  return item.changed ? "changed" : "not written";
}

int ReportApply(Context& context, const MyUVCControl& control, const ProfileFile& file,
                const ProfileApplyReport& report, bool check) {
  std::string text;
  nlohmann::json listed = nlohmann::json::array();
  for (const ProfileItem& item : report.items) {
    std::string outcome = OutcomeOf(item, check);
    text += item.name + ": " + outcome + " (" +
            (item.differs ? ValueText(item.card) + " -> " + ValueText(item.profile) : ValueText(item.card)) + ")\n";
    listed.push_back({{"setting", item.name}, {"before", item.card}, {"after", item.profile}, {"outcome", outcome}});
  }
  nlohmann::json document = {{"file", file.path}, {"check", check}, {"changed", report.Changed()}, {"items", listed}};
  if (report.outcome.ok()) {
    context.Print(text, document);
    return kExitOk;
  }
  // The settings done before the failure are reported with it, so a caller knows what changed.
  int code = report.outcome.kind() == StatusKind::InvalidInput ? kExitBadInput : kExitDeviceFailed;
  std::string reason = BusyOr(control, report.outcome.reason());
  document["error"] = reason;
  document["exit"] = code;
  context.Print(text, document);
  return context.json ? code : context.Fail(code, reason);
}

int Apply(Context& context, Args args) {
  std::optional<ApplyRequest> request = ParseApply(args);
  if (!request) return context.Usage("profile apply", "profile apply takes a profile file, or --bound");
  int exitCode = kExitOk;
  std::optional<ProfileFile> file;
  if (!request->bound && !(file = LoadProfile(context, request->file, exitCode))) return exitCode;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  if (request->bound) {
    UsbIds model{static_cast<std::uint16_t>(control->VendorId()), static_cast<std::uint16_t>(control->ProductId())};
    std::optional<std::string> path = FindBoundProfile(request->directory, control->OpenedSerial(), model);
    if (!path) {
      context.Print(
          "no profile bound to this card\n",
          {{"file", nullptr}, {"changed", false}, {"bound", false}, {"message", "no profile bound to this card"}});
      return kExitOk;
    }
    if (!(file = LoadProfile(context, *path, exitCode))) return exitCode;
  }
  ProfileApplyOptions options;
  options.check = request->check;
  options.fileName = HistoryFileName(file->path);
  options.sha256 = file->sha256;
  options.waitForReturn = [&] { return WaitForCardToReturn(context, *control); };
  ProfileApplyReport report = ApplyProfile(*control, file->profile, options);
  return ReportApply(context, *control, *file, report, request->check);
}

}  // namespace

int RunProfile(Context& context, Args args) {
  if (args.empty()) return context.Usage("profile", "profile takes save, diff or apply");
  Args rest = args.subspan(1);
  if (args[0] == "save") return Save(context, rest);
  if (args[0] == "diff") return Diff(context, rest);
  if (args[0] == "apply") return Apply(context, rest);
  return context.Usage("profile", "unknown profile command " + args[0] + " (save, diff, apply)");
}

}  // namespace torvel::cli
