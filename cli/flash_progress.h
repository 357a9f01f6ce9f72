// SPDX-License-Identifier: LGPL-2.1-or-later
// Progress of a job (a firmware transfer, a recovery) as a person (or a script) wants to see it: one updating line on a
// terminal, a line per 10 % otherwise, one JSON object per step with --json.
#pragma once

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

#include "control/jobs/device_job.h"

namespace torvel::cli {

struct ProgressSample {
  JobProgress job;                            // as the job reported it
  std::chrono::milliseconds elapsed{0};       // since the transfer started
  std::chrono::milliseconds writingTime{-1};  // since the first page went out; -1 before (or unknown)
  bool failed = false;                        // with Done: the job did not succeed
  std::string label;                          // names the phase instead of `job.phase` when set
};

enum class ProgressStyle { Terminal, Lines, Json };

class ProgressPrinter {
 public:
  explicit ProgressPrinter(ProgressStyle style, std::ostream& out = std::cout) : style_(style), out_(out) {}
  void Show(const ProgressSample& sample);
  void Finish();  // ends an updating line

 private:
  void ShowLines(const ProgressSample& sample);
  void Line(const ProgressSample& sample);

  ProgressStyle style_;
  std::ostream& out_;
  int lastDecile_ = 0;                    // 10 % steps already printed
  std::string lastPhase_;                 // phase of the last line printed (Lines)
  std::string progressText_ = "writing";  // the phase the 10 % steps belong to
  int erasingSector_ = 0;                 // sector whose slow erase was last reported, and after how many polls
  int reportedPolls_ = 0;
  std::string lastJson_;
  bool lineOpen_ = false;
};

// A job's progress as the printer shows it, `started` being when the command started the job.
ProgressSample SampleOf(const JobProgress& progress, std::chrono::milliseconds now, std::chrono::milliseconds started);

// "erasing sector 2 of 5", "writing", "failed", …
std::string PhaseText(const ProgressSample& sample);

// The percentage to show: a failed job shows the share of the file the card took, never the 100 its
// progress ends at.
double ShownPercent(const ProgressSample& sample);

}  // namespace torvel::cli
