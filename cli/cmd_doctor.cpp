// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl doctor: checks the chain from this machine to each card and says, for each check, ok or
// the problem with its fix; with --json a list of checks. Exit 0 when all hold, 1 on a problem, 3
// when it could not look (no card, an unusable simulator directory).
#include "cli/commands.h"
#include "cli/doctor_checks.h"

namespace torvel::cli {
namespace {

std::string CheckText(const DoctorCheck& check) {
  std::string text = std::string(VerdictWord(check.verdict)) + "  " + check.name + ": " + check.detail + "\n";
  if (!check.fix.empty()) text += "    fix: " + check.fix + "\n";
  return text;
}

nlohmann::json CheckDocument(const DoctorCheck& check) {
  return {{"name", check.name},
          {"verdict", VerdictWord(check.verdict)},
          {"detail", check.detail},
          {"fix", check.fix.empty() ? nlohmann::json(nullptr) : nlohmann::json(check.fix)}};
}

}  // namespace

int RunDoctor(Context& context, Args args) {
  if (!args.empty()) return context.Fail(kExitBadInput, "doctor takes no arguments");
  std::vector<DoctorCheck> checks = RunDoctorChecks(context.platform(), context.simDirectory);
  std::string text;
  nlohmann::json list = nlohmann::json::array();
  for (const DoctorCheck& check : checks) {
    text += CheckText(check);
    list.push_back(CheckDocument(check));
  }
  int exitCode = DoctorExit(checks);
  const char* verdicts[] = {"every check holds", "a problem was found", "", "some checks could not look"};
  text += std::string(verdicts[exitCode]) + "\n";
  context.Print(text, {{"checks", list}, {"exit", exitCode}});
  return exitCode;
}

}  // namespace torvel::cli
