// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl edid read | write | decode | diff: the EDIDs of a card's inputs and of files.
#include <array>
#include <fstream>
#include <iostream>
#include <vector>

#include "base/file_output.h"
#include "cli/card_selection.h"
#include "cli/commands.h"
#include "control/bridge/register_map.h"
#include "control/jobs/card_jobs.h"
#include "control/jobs/edid_backups.h"
#include "firmware/edid.h"
#include "firmware/edid_check.h"
#include "firmware/edid_json.h"
#include "firmware/edid_text.h"
#include "firmware/file_checks.h"

namespace torvel::cli {
namespace {

namespace fw = firmware;
using EdidBytes = std::array<std::uint8_t, fw::kEdidCardSize>;

constexpr std::size_t kMaxEdidFile = 32768;  // 256 blocks of 128 bytes is all an EDID can be

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The EDID of a port of the selected card, or of a file. `exitCode` says why there is none.
std::optional<std::vector<std::uint8_t>> LoadEdid(Context& context, const std::string& source, int& exitCode) {
  if (std::optional<int> port = ParseEdidPort(source)) {
    auto control = OpenSelectedDevice(context, exitCode);
    if (!control) return std::nullopt;
    EdidBytes bytes{};
    if (!control->ReadEdid(bytes.data(), *port)) {
      exitCode = context.Fail(kExitDeviceFailed, "the " + source + " EDID memory did not answer in full");
      return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  std::optional<std::vector<std::uint8_t>> bytes = ReadFile(source, kMaxEdidFile);
  if (!bytes)
    exitCode = context.Fail(kExitBadInput, "cannot read " + source + " (nor is it a port: hdmi, vga, dvi, dp)");
  return bytes;
}

int RunRead(Context& context, Args args) {
  if (args.empty() || !ParseEdidPort(args[0]) || (args.size() != 1 && (args.size() != 3 || args[1] != "-o"))) {
    return context.Usage("edid read");
  }
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  EdidBytes bytes{};
  bool complete = control->ReadEdid(bytes.data(), *ParseEdidPort(args[0])) == 1;
  // What arrived is shown either way, as the panel's engineering dialog shows it.
  context.Print(fw::EdidDumpText(bytes),
                {{"port", args[0]}, {"complete", complete}, {"bytes", std::vector<int>(bytes.begin(), bytes.end())}});
  if (!complete) return context.Fail(kExitDeviceFailed, "the " + args[0] + " EDID memory did not answer in full");
  std::string reason;
  if (args.size() == 3 && !WriteWholeFile(args[2], bytes, &reason)) {
    return context.Fail(kExitDeviceFailed, "the EDID was not saved: " + reason);
  }
  return kExitOk;
}

// Sends `bytes` to the port through the EDID write job, which keeps the port's current EDID first.
int SendEdid(Context& context, const std::string& portWord, const EdidBytes& bytes, const EdidWriteOptions& options) {
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  auto job = EdidWriteJob::Create(*control, *ParseEdidPort(portWord), bytes, options);
  if (job->Start()) job->Wait();
  std::string backup = job->BackupPath();
  if (Status outcome = job->Outcome(); !outcome.ok()) {
    bool backupFailed = options.backup && backup.empty() && outcome.kind() == StatusKind::Failed;
    std::string reason = "the " + portWord + " EDID was not written: " + outcome.reason() +
                         (backupFailed ? " (--no-backup writes without keeping it)" : "");
    return context.Fail(kExitDeviceFailed, BusyOr(*control, reason));
  }
  std::string text = "EDID written to " + portWord + " and read back unchanged\n";
  if (!backup.empty()) text += "the EDID it held before is kept in " + backup + "\n";
  context.Print(text, {{"port", portWord}, {"written", true}, {"backup", backup}});
  return kExitOk;
}

int RunWrite(Context& context, Args args) {
  bool force = false, fix = false;
  EdidWriteOptions options;
  options.backup = true;
  std::vector<std::string> words;
  for (const std::string& word : args) {
    if (word == "--force") {
      force = true;
    } else if (word == "--fix-checksums") {
      fix = true;
    } else if (word == "--no-backup") {
      options.backup = false;
    } else {
      words.push_back(word);
    }
  }
  if (words.size() != 2 || !ParseEdidPort(words[0])) {
    return context.Usage("edid write");
  }
  const std::string& path = words[1];
  if (std::string problem = fw::FileProblem(path); !problem.empty()) return context.Fail(kExitBadInput, problem);
  if (!fw::CheckBinFile(path)) {
    return context.Fail(kExitBadInput, "not an EDID file (.bin of at least 8 bytes, not starting 00 00): " + path);
  }
  std::optional<std::vector<std::uint8_t>> file = ReadFile(path, fw::kEdidCardSize);
  if (!file) return context.Fail(kExitBadInput, "cannot read " + path);
  if (std::string gap = fw::EdidFileGap(*file); !gap.empty() && !force) {
    return context.Fail(kExitBadInput, path + ": " + gap + " (--force sends it as it is)");
  }
  EdidBytes bytes{};  // with --force a shorter file leaves zeros at the end; bytes after the 256th are not sent
  std::copy(file->begin(), file->end(), bytes.begin());
  if (!fw::Edid::ChecksumsValid(bytes)) {
    if (fix) {
      fw::Edid::FixChecksums(bytes);
    } else if (!force) {
      return context.Fail(kExitBadInput, "a block checksum of " + path +
                                             " is wrong (--fix-checksums repairs it, --force sends it as it is)");
    }
  }
  options.fileName = path;
  return SendEdid(context, words[0], bytes, options);
}

// The kept EDIDs of the selected card, oldest first.
int RunBackups(Context& context, Args args) {
  if (!args.empty()) return context.Usage("edid backups");
  int exitCode = kExitOk;
  auto control = OpenSelectedDevice(context, exitCode);
  if (!control) return exitCode;
  std::string directory = EdidBackupDirectory(*control);
  nlohmann::json listed = nlohmann::json::array();
  std::string text;
  for (const EdidBackup& backup : ListEdidBackups(directory)) {
    listed.push_back({{"port", backup.port}, {"time", backup.time}, {"path", backup.path}});
    text += backup.port + "  " + backup.time + "  " + backup.path + "\n";
  }
  if (listed.empty()) text = "no EDID kept in " + directory + "\n";
  context.Print(text, {{"directory", directory}, {"backups", listed}});
  return kExitOk;
}

// Writes a kept EDID back: the port's latest, or the named file.
int RunRestore(Context& context, Args args) {
  if (args.empty() || args.size() > 2 || !ParseEdidPort(args[0])) return context.Usage("edid restore");
  std::string path;
  if (args.size() == 2) {
    path = args[1];
  } else {
    int exitCode = kExitOk;
    auto control = OpenSelectedDevice(context, exitCode);
    if (!control) return exitCode;
    std::string port = EdidPortName(*ParseEdidPort(args[0]));
    std::vector<EdidBackup> kept = ListEdidBackups(EdidBackupDirectory(*control), port);
    if (kept.empty()) {
      return context.Fail(kExitBadInput, "no " + port + " EDID kept in " + EdidBackupDirectory(*control));
    }
    path = kept.back().path;
  }
  if (std::string problem = fw::FileProblem(path); !problem.empty()) return context.Fail(kExitBadInput, problem);
  std::optional<std::vector<std::uint8_t>> file = ReadFile(path, fw::kEdidCardSize + 1);
  if (!file || file->size() != fw::kEdidCardSize) {
    return context.Fail(kExitBadInput, path + " is not a kept EDID (" + std::to_string(fw::kEdidCardSize) + " bytes)");
  }
  EdidBytes bytes{};
  std::copy(file->begin(), file->end(), bytes.begin());
  EdidWriteOptions options;
  options.backup = true;
  options.restore = true;
  options.fileName = path;
  return SendEdid(context, args[0], bytes, options);
}

// The decode of a file or port. With --check, a verdict line follows and the exit code is 1 when a
// checksum or a structural rule is broken (the EDID is readable but not fit to program).
int RunDecode(Context& context, Args args) {
  bool check = false;
  std::vector<std::string> words;
  for (const std::string& word : args) {
    if (word == "--check") {
      check = true;
    } else {
      words.push_back(word);
    }
  }
  if (words.size() != 1) return context.Usage("edid decode");
  const std::string& source = words[0];
  int exitCode = kExitOk;
  std::optional<std::vector<std::uint8_t>> bytes = LoadEdid(context, source, exitCode);
  if (!bytes) return exitCode;
  std::string reason;
  std::optional<fw::Edid> edid = fw::Edid::Parse(*bytes, &reason);
  if (!edid)
    return context.Fail(ParseEdidPort(source) ? kExitDeviceFailed : kExitBadInput,
                        source + " holds no EDID: " + reason);
  const std::vector<std::string> problems = fw::EdidProblems(*edid);
  std::string text = fw::DescribeEdid(*edid);
  if (check) {
    text += problems.empty() ? "EDID check: PASS\n"
                             : "EDID check: FAIL, " + std::to_string(problems.size()) + " problem" +
                                   (problems.size() == 1 ? "" : "s") + "\n";
  }
  context.Print(text, {{"source", source},
                       {"checksums_valid", fw::Edid::ChecksumsValid(*bytes)},
                       {"valid", problems.empty()},
                       {"edid", fw::EdidJson(*edid)}});
  return check && !problems.empty() ? kExitDeviceFailed : kExitOk;
}

int RunDiff(Context& context, Args args) {
  if (args.size() != 2) return context.Usage("edid diff");
  int exitCode = kExitOk;
  std::optional<std::vector<std::uint8_t>> a = LoadEdid(context, args[0], exitCode);
  if (!a) return exitCode;
  std::optional<std::vector<std::uint8_t>> b = LoadEdid(context, args[1], exitCode);
  if (!b) return exitCode;
  std::vector<std::string> differences = fw::DiffEdid(*a, *b);
  std::string text;
  for (const std::string& line : differences) text += line + "\n";
  if (differences.empty()) text = "identical\n";
  context.Print(text, {{"a", args[0]}, {"b", args[1]}, {"differences", differences}});
  return kExitOk;
}

}  // namespace

int RunEdid(Context& context, Args args) {
  if (args.empty()) return context.Usage("edid", "edid needs read, write, backups, restore, decode, diff or edit");
  Args rest = args.subspan(1);
  if (args[0] == "read") return RunRead(context, rest);
  if (args[0] == "write") return RunWrite(context, rest);
  if (args[0] == "backups") return RunBackups(context, rest);
  if (args[0] == "restore") return RunRestore(context, rest);
  if (args[0] == "decode") return RunDecode(context, rest);
  if (args[0] == "diff") return RunDiff(context, rest);
  if (args[0] == "edit") return RunEdidEdit(context, rest);
  return context.Usage("edid", "unknown edid command: " + args[0]);
}

}  // namespace torvel::cli
