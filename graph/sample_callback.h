// SPDX-License-Identifier: LGPL-2.1-or-later
// The callback the capture graphs hand every video frame or audio buffer to. The flat C API declares
// the same function type for its callers (control/capi/qzuvc.h).
#pragma once

#include <cstdint>

namespace torvel {

// Sample time in seconds on the stream clock, the sample's bytes (valid only during the call), their
// length, then 1, 0 and the parameter given with the callback. Called on a streaming thread; a
// result of 0 asks for the sample to be blanked.
using SampleCallback = std::int32_t (*)(double sampleTime, std::uint8_t* data, std::int32_t length, std::int32_t one,
                                        std::int32_t zero, void* parameter);

}  // namespace torvel
