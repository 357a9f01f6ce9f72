// Progress of a firmware transfer as a person (or a script) wants to see it: one updating line on a
// terminal, a line per 10 % otherwise, one JSON object per step with --json.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "firmware/flash_download.h"

namespace torvel::cli {

struct ProgressSample {
  firmware::DownloadPhase phase = firmware::DownloadPhase::Idle;
  int sector = 0;
  int sectorCount = 0;
  double percent = 0;
  std::uint64_t bytesWritten = 0;
  std::uint64_t bytesTotal = 0;
  std::chrono::milliseconds elapsed{0};  // since the transfer started
  std::string label;                      // names the phase instead of `phase` when set
};

enum class ProgressStyle { Terminal, Lines, Json };

class ProgressPrinter {
 public:
  explicit ProgressPrinter(ProgressStyle style) : style_(style) {}
  void Show(const ProgressSample& sample);
  void Finish();  // ends an updating line

 private:
  std::string Describe(const ProgressSample& sample) const;

  ProgressStyle style_;
  int lastDecile_ = -1;
  std::string lastJson_;
  bool lineOpen_ = false;
  std::chrono::milliseconds writingStarted_{-1};
};

// "erasing sector 2 of 5", "writing", …
std::string PhaseText(const ProgressSample& sample);

}  // namespace torvel::cli
