// SPDX-License-Identifier: LGPL-2.1-or-later
// What a capture filter name must be for the card to store and show it: the card keeps the name's
// bytes as they are sent (its UTF-8 form), at most 30 of them, and announces them as its capture
// device's name, which is UTF-8 text on the host.
#pragma once

#include <string>
#include <string_view>

namespace torvel {

// Why the card cannot take `name` ("a capture filter name has at most 30 bytes …"); empty when it can.
std::string FilterNameProblem(std::string_view name);

}  // namespace torvel
