// SPDX-License-Identifier: LGPL-2.1-or-later
// The Advanced Options dialog's control ids, read by the dialog and its tests. The captions and frames
// have no id of their own in its template; the panel's numbers from 2101 only place them.
#pragma once

namespace torvel::panel::advanced_options {

// The boxes and buttons of the template.
inline constexpr int kVideoNameBox = 1067, kSetVideoName = 1070, kAudioNameBox = 1071, kSetAudioName = 1072,
                     kClearVideoName = 1073, kClearAudioName = 1074, kSerialBox = 1075, kSetSerial = 1076,
                     kClearSerial = 1077, kWriteToFlash = 1078;
// The frames and captions, and the notice line below the template.
inline constexpr int kNamesFrame = 2101, kVideoNameLabel = 2102, kAudioNameLabel = 2103, kClearVideoLabel = 2104,
                     kClearAudioLabel = 2105, kSerialFrame = 2106, kSerialLabel = 2107, kClearSerialLabel = 2108,
                     kWriteLabel = 2109, kNoticeLine = 2110;

}  // namespace torvel::panel::advanced_options
