// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/flash_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace torvel::cli {
namespace {

constexpr int kPollsPerReport = 10;  // a slow erase gets a line every 10 busy polls (about a second)
constexpr auto kShortestRateTime = std::chrono::milliseconds(20);

bool Progressing(JobPhase phase) { return phase == JobPhase::Writing || phase == JobPhase::Xo3Update; }

std::string Columns(const std::string& phase, double percent) {
  char text[200];
  std::snprintf(text, sizeof(text), "%-24s %5.1f%%", phase.c_str(), percent);
  return text;
}

std::string Bytes(std::uint64_t written, std::uint64_t total) {
  if (total == 0) return {};
  char text[80];
  std::snprintf(text, sizeof(text), "  %llu/%llu bytes", static_cast<unsigned long long>(written),
                static_cast<unsigned long long>(total));
  return text;
}

// "  212.3 KiB/s  0:03 left", from the time the card has been taking pages.
std::string Rate(const ProgressSample& sample) {
  if (sample.job.phase != JobPhase::Writing || sample.writingTime < kShortestRateTime || sample.job.bytesDone == 0 ||
      sample.job.bytesDone > sample.job.bytesTotal) {
    return {};
  }
  double rate = static_cast<double>(sample.job.bytesDone) * 1000.0 / static_cast<double>(sample.writingTime.count());
  int left = static_cast<int>(std::lround(static_cast<double>(sample.job.bytesTotal - sample.job.bytesDone) / rate));
  char text[80];
  std::snprintf(text, sizeof(text), "  %.1f KiB/s  %d:%02d left", rate / 1024.0, left / 60, left % 60);
  return text;
}

std::string BusyPolls(const ProgressSample& sample) {
  if (sample.job.phase != JobPhase::Erasing || sample.job.eraseBusyPolls == 0) return {};
  return "  busy for " + std::to_string(sample.job.eraseBusyPolls) +
         (sample.job.eraseBusyPolls == 1 ? " poll" : " polls");
}

// "writing  42.0%  440320/1048576 bytes", "erasing sector 2 of 5  0.0%  0/1048576 bytes  busy for 20 polls"
std::string Describe(const ProgressSample& sample) {
  return Columns(PhaseText(sample), ShownPercent(sample)) + Bytes(sample.job.bytesDone, sample.job.bytesTotal) +
         BusyPolls(sample);
}

// What makes a new line in the line-per-step output: the phase, not the sector being erased.
std::string PhaseKey(const ProgressSample& sample) {
  return std::to_string(static_cast<int>(sample.job.phase)) + (sample.failed ? "!" : "") + sample.label;
}

}  // namespace

ProgressSample SampleOf(const JobProgress& progress, std::chrono::milliseconds now, std::chrono::milliseconds started) {
  ProgressSample sample;
  sample.job = progress;
  sample.elapsed = now - started;
  if (progress.writingStartedMs >= 0) sample.writingTime = now - std::chrono::milliseconds(progress.writingStartedMs);
  sample.failed = progress.phase == JobPhase::Done && !progress.succeeded;
  return sample;
}

std::string PhaseText(const ProgressSample& sample) {
  if (!sample.label.empty()) return sample.label;
  switch (sample.job.phase) {
    case JobPhase::Erasing:
      return "erasing sector " + std::to_string(sample.job.sector) + " of " + std::to_string(sample.job.sectorCount);
    case JobPhase::Done: return sample.failed ? "failed" : "done";
    default: return PhaseName(sample.job.phase);
  }
}

double ShownPercent(const ProgressSample& sample) {
  if (sample.job.phase != JobPhase::Done || !sample.failed) return sample.job.percent;
  if (sample.job.bytesTotal == 0) return 0;
  return std::min(100.0,
                  static_cast<double>(sample.job.bytesDone) * 100.0 / static_cast<double>(sample.job.bytesTotal));
}

void ProgressPrinter::Show(const ProgressSample& sample) {
  switch (style_) {
    case ProgressStyle::Terminal:
      out_ << "\r" << Describe(sample) << Rate(sample) << "\033[K" << std::flush;
      lineOpen_ = true;
      break;
    case ProgressStyle::Lines: ShowLines(sample); break;
    case ProgressStyle::Json: {
      nlohmann::json step{{"phase", PhaseText(sample)},
                          {"percent", ShownPercent(sample)},
                          {"bytes_written", sample.job.bytesDone},
                          {"bytes_total", sample.job.bytesTotal}};
      if (sample.job.phase == JobPhase::Erasing) step["erase_busy_polls"] = sample.job.eraseBusyPolls;
      std::string json = step.dump();
      if (json != lastJson_) out_ << json << "\n" << std::flush;
      lastJson_ = json;
      break;
    }
  }
}

void ProgressPrinter::Line(const ProgressSample& sample) { out_ << Describe(sample) << "\n" << std::flush; }

// A line when the phase changes, one for every 10 % passed (also when the transfer passed several
// between two samples), and one for every ten busy polls of a slow erase.
void ProgressPrinter::ShowLines(const ProgressSample& sample) {
  bool done = sample.job.phase == JobPhase::Done;
  if (Progressing(sample.job.phase)) progressText_ = PhaseText(sample);
  if (Progressing(sample.job.phase) || done) {
    int decile = std::min(static_cast<int>(ShownPercent(sample) / 10.0), 9);  // the end has a line of its own
    for (; lastDecile_ < decile; ++lastDecile_) {
      std::uint64_t bytes = sample.job.bytesTotal * static_cast<std::uint64_t>(lastDecile_ + 1) / 10;
      out_ << Columns(progressText_, (lastDecile_ + 1) * 10.0) << Bytes(bytes, sample.job.bytesTotal) << "\n";
    }
    out_ << std::flush;
  }
  std::string key = PhaseKey(sample);
  if (key != lastPhase_) {
    lastPhase_ = key;
    Line(sample);
    return;
  }
  if (sample.job.phase != JobPhase::Erasing) return;
  if (sample.job.sector != erasingSector_) {
    erasingSector_ = sample.job.sector;
    reportedPolls_ = 0;
  }
  if (sample.job.eraseBusyPolls >= reportedPolls_ + kPollsPerReport) {
    reportedPolls_ = sample.job.eraseBusyPolls / kPollsPerReport * kPollsPerReport;
    Line(sample);
  }
}

void ProgressPrinter::Finish() {
  if (lineOpen_) out_ << "\n" << std::flush;
  lineOpen_ = false;
}

}  // namespace torvel::cli
