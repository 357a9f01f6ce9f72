// SPDX-License-Identifier: LGPL-2.1-or-later
// The trace facility: one printf-style call that every layer uses for its failure and progress lines.
//
// Each line is "[UVC.TORVEL] " followed by the formatted message, at most 2047 characters in all; a
// longer message is cut, never written past the buffer. The sink is off by default, so tracing has no
// visible effect; TORVEL_TRACE=stderr or TORVEL_TRACE=<file path> switches it on. Callers format their
// own line ends. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace torvel {

inline constexpr char kTracePrefix[] = "[UVC.TORVEL] ";
inline constexpr std::size_t kTraceBufferSize = 2048;  // the line plus its terminating zero

// Receives one complete line. Must be safe for concurrent calls.
using TraceSink = std::function<void(std::string_view line)>;

// Replaces the sink; an empty sink switches tracing off. Returns the previous sink.
TraceSink SetTraceSink(TraceSink sink);

// Hands one complete line (prefix included) to the sink, if one is installed. Another copy of this
// facility in the process (the media module's, platform/media_module.h) forwards its lines here.
void WriteTraceLine(std::string_view line);

// True when a sink is installed (lets callers skip building expensive trace text).
bool TraceEnabled();

// A handle or object as traces print it ("[%08X]"): the low 32 bits of its address.
inline unsigned TraceId(const void* pointer) {
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace torvel

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
