#include "cli/flash_progress.h"

#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

namespace torvel::cli {

using firmware::DownloadPhase;

std::string PhaseText(const ProgressSample& sample) {
  if (!sample.label.empty()) return sample.label;
  switch (sample.phase) {
    case DownloadPhase::Idle: return "starting";
    case DownloadPhase::FlashMode: return "entering flash mode";
    case DownloadPhase::Erasing:
      return "erasing sector " + std::to_string(sample.sector) + " of " + std::to_string(sample.sectorCount);
    case DownloadPhase::Writing: return "writing";
    case DownloadPhase::Leaving: return "leaving flash mode";
    case DownloadPhase::Resetting: return "resetting";
    case DownloadPhase::Done: return "done";
  }
  return "";
}

// "writing  42.0%  440320/1048576 bytes  212.3 KiB/s  0:03 left"
std::string ProgressPrinter::Describe(const ProgressSample& sample) const {
  char text[200];
  std::snprintf(text, sizeof(text), "%-24s %5.1f%%", PhaseText(sample).c_str(), sample.percent);
  std::string line = text;
  if (sample.bytesTotal > 0) {
    std::snprintf(text, sizeof(text), "  %llu/%llu bytes", static_cast<unsigned long long>(sample.bytesWritten),
                  static_cast<unsigned long long>(sample.bytesTotal));
    line += text;
  }
  double seconds = writingStarted_.count() < 0 ? 0 : (sample.elapsed - writingStarted_).count() / 1000.0;
  if (sample.phase == DownloadPhase::Writing && seconds > 0.2 && sample.bytesWritten > 0) {
    double rate = static_cast<double>(sample.bytesWritten) / seconds;
    int left = static_cast<int>(static_cast<double>(sample.bytesTotal - sample.bytesWritten) / rate);
    std::snprintf(text, sizeof(text), "  %.1f KiB/s  %d:%02d left", rate / 1024.0, left / 60, left % 60);
    line += text;
  }
  return line;
}

void ProgressPrinter::Show(const ProgressSample& sample) {
  if (sample.phase == DownloadPhase::Writing && writingStarted_.count() < 0) writingStarted_ = sample.elapsed;
  switch (style_) {
    case ProgressStyle::Terminal:
      std::cout << "\r" << Describe(sample) << "\033[K" << std::flush;
      lineOpen_ = true;
      break;
    case ProgressStyle::Lines: {
      int decile = static_cast<int>(sample.percent / 10.0);
      if (decile != lastDecile_ || sample.phase == DownloadPhase::Done) {
        lastDecile_ = decile;
        std::cout << Describe(sample) << "\n" << std::flush;
      }
      break;
    }
    case ProgressStyle::Json: {
      std::string json = nlohmann::json{{"phase", PhaseText(sample)},
                                        {"percent", sample.percent},
                                        {"bytes_written", sample.bytesWritten},
                                        {"bytes_total", sample.bytesTotal}}
                             .dump();
      if (json != lastJson_) std::cout << json << "\n" << std::flush;
      lastJson_ = json;
      break;
    }
  }
}

void ProgressPrinter::Finish() {
  if (lineOpen_) std::cout << "\n" << std::flush;
  lineOpen_ = false;
}

}  // namespace torvel::cli
