// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace torvel {
namespace {

// Writes whole lines to a stdio stream; one mutex keeps concurrent lines from interleaving.
class StreamSink {
 public:
  explicit StreamSink(std::FILE* stream, bool owned) : stream_(stream), owned_(owned) {}
  ~StreamSink() {
    if (owned_) std::fclose(stream_);
  }
  void Write(std::string_view line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
  }

 private:
  std::FILE* stream_;
  bool owned_;
  std::mutex mutex_;
};

TraceSink SinkFromEnvironment() {
  const char* target = std::getenv("TORVEL_TRACE");
  if (target == nullptr || *target == '\0') return {};
  std::shared_ptr<StreamSink> sink;
  if (std::strcmp(target, "stderr") == 0) {
    sink = std::make_shared<StreamSink>(stderr, false);
  } else if (std::FILE* file = std::fopen(target, "a")) {
    sink = std::make_shared<StreamSink>(file, true);
  } else {
    return {};
  }
  return [sink](std::string_view line) { sink->Write(line); };
}

struct SinkSlot {
  std::shared_mutex mutex;
  TraceSink sink = SinkFromEnvironment();
};

SinkSlot& Slot() {
  static SinkSlot slot;
  return slot;
}

}  // namespace

TraceSink SetTraceSink(TraceSink sink) {
  SinkSlot& slot = Slot();
  std::unique_lock lock(slot.mutex);
  std::swap(slot.sink, sink);
  return sink;
}

void WriteTraceLine(std::string_view line) {
  SinkSlot& slot = Slot();
  std::shared_lock lock(slot.mutex);
  if (slot.sink) slot.sink(line);
}

bool TraceEnabled() {
  SinkSlot& slot = Slot();
  std::shared_lock lock(slot.mutex);
  return static_cast<bool>(slot.sink);
}

}  // namespace torvel

void Trace(const char* format, ...) {
  using namespace torvel;
  SinkSlot& slot = Slot();
  std::shared_lock lock(slot.mutex);
  if (!slot.sink) return;  // off: the line would be dropped anyway, so skip formatting it

  char line[kTraceBufferSize];
  constexpr std::size_t prefixLength = sizeof(kTracePrefix) - 1;
  std::memcpy(line, kTracePrefix, prefixLength);
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(line + prefixLength, sizeof(line) - prefixLength, format, args);
  va_end(args);
  std::size_t length = prefixLength;
  if (written > 0) {
    length += std::min<std::size_t>(static_cast<std::size_t>(written), sizeof(line) - prefixLength - 1);
  }
  slot.sink(std::string_view(line, length));
}
