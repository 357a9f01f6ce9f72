// SPDX-License-Identifier: LGPL-2.1-or-later
// What one torvelctl process costs at start: the CPU time (user + system, from wait4's resource usage)
// of `status` and `get` on a simulated card, and of `list` on the Linux backends, each next to
// `v4l2-ctl --list-devices`, the everyday tool that fleet scripts call as often. The runs are paired
// (one of each command in turn, so a busy moment of the machine weighs on both sides alike); the
// figures are medians of N runs, and the ratio is torvelctl's median over v4l2-ctl's.
//
// usage: startup_bench [--runs N] [--torvelctl PATH] [--v4l2-ctl PATH]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Command = std::vector<std::string>;

struct Options {
  int runs = 200;
  std::string torvelctl = TORVELCTL_PATH;
  std::string v4l2ctl = "v4l2-ctl";
};

struct Run {
  double cpuMs = -1;  // user + system CPU time; negative when the program could not be started
  int exitCode = -1;
};

// This program's environment without TORVEL_SIM: `list` is to run on the Linux backends.
std::vector<char*> ChildEnvironment() {
  std::vector<char*> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).starts_with("TORVEL_SIM=")) continue;
    variables.push_back(*variable);
  }
  variables.push_back(nullptr);
  return variables;
}

// Runs `command` with its output sent to /dev/null.
Run Spawn(const Command& command) {
  static std::vector<char*> environment = ChildEnvironment();
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return {ms(usage.ru_utime) + ms(usage.ru_stime), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Joined(const Command& command) {
  std::string text;
  for (const std::string& word : command) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Runs `ours` and `reference` in turn `runs` times and prints both medians and their ratio. Ours must
// succeed; the reference only has to run (v4l2-ctl exits 1 on a machine without a video device, after
// doing its whole job).
bool ComparePaired(const std::string& name, const Command& ours, const Command& reference, int runs) {
  std::vector<double> mine, theirs;
  for (int run = 0; run < runs; ++run) {
    Run a = Spawn(ours);
    Run b = Spawn(reference);
    if (a.exitCode != 0 || b.cpuMs < 0 || b.exitCode == 127) {
      std::fprintf(stderr, "startup_bench: %s failed\n", Joined(a.exitCode != 0 ? ours : reference).c_str());
      return false;
    }
    mine.push_back(a.cpuMs);
    theirs.push_back(b.cpuMs);
  }
  double ourMedian = Median(mine), theirMedian = Median(theirs);
  std::printf("%-10s torvelctl %6.2f ms   v4l2-ctl %6.2f ms   ratio %.2f   (%s)\n", name.c_str(), ourMedian,
              theirMedian, ourMedian / theirMedian, Joined(ours).c_str());
  return true;
}

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--runs") {
      options.runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--torvelctl") {
      options.torvelctl = argv[i + 1];
    } else if (flag == "--v4l2-ctl") {
      options.v4l2ctl = argv[i + 1];
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: startup_bench [--runs N] [--torvelctl PATH] [--v4l2-ctl PATH]\n");
    return 2;
  }
  char pattern[] = "/tmp/startup-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string sim = pattern;
  const std::string& tool = options.torvelctl;
  const Command reference = {options.v4l2ctl, "--list-devices"};
  bool ok = Spawn({tool, "sim", "init", sim}).exitCode == 0;
  if (!ok) std::fprintf(stderr, "startup_bench: %s sim init failed\n", tool.c_str());
  std::printf("CPU per process, median of %d paired runs\n", options.runs);
  ok = ok && ComparePaired("status", {tool, "--sim", sim, "status"}, reference, options.runs);
  ok = ok && ComparePaired("get", {tool, "--sim", sim, "get", "brightness"}, reference, options.runs);
  // On the Linux backends without a card: an empty list.
  ok = ok && ComparePaired("list", {tool, "list"}, reference, options.runs);
  std::filesystem::remove_all(sim);
  return ok ? 0 : 1;
}
