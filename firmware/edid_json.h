// SPDX-License-Identifier: LGPL-2.1-or-later
// The decoded EDID as a JSON document for scripts: the same facts as the text decode, as typed fields.
// The shape is documented in the README (section EDID).
#pragma once

#include <nlohmann/json.hpp>

#include "firmware/edid.h"

namespace torvel::firmware {

// {"manufacturer", "product_code", …, "display", "chromaticity", "established_timings",
//  "standard_timings", "descriptors", "preferred_timing", "monitor_name", "blocks": [...], "problems",
//  "remarks"}; a timing is an object, a CTA-861 data block an object with a "type" and its fields.
nlohmann::json EdidJson(const Edid& edid);

}  // namespace torvel::firmware
