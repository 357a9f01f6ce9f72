// SPDX-License-Identifier: LGPL-2.1-or-later
// The Advanced Options dialog's memory: the texts of its three boxes (video filter name, audio filter
// name, serial number), kept between runs in UVC/UVC_TORVEL_ADVANCED.TXT under the user's documents
// folder. Three lines, each ended by CR LF. Reading is tolerant: a missing line reads as empty, and
// lines ended by LF alone are accepted. Writing goes to a temporary file that replaces the old one
// only once it is complete, so a crash or a full disk never leaves half a file. Only a regular file is
// read or replaced: a symbolic link, a FIFO or a device in its place is refused and left as it is.
#pragma once

#include <QString>

#include <string>

#include "base/status.h"

namespace torvel::panel {

struct AdvancedTexts {
  QString videoName;
  QString audioName;
  QString serial;

  bool operator==(const AdvancedTexts&) const = default;
};

// <documents>/UVC/UVC_TORVEL_ADVANCED.TXT, the documents folder as Qt's standard paths give it.
QString AdvancedMemoryPath();

// Makes the file's folder (and its parents) when missing; a failure names the folder.
Status EnsureAdvancedMemoryFolder(const QString& path);

// The three texts of the file at `path`; empty ones for lines it lacks (all three when there is no
// file or it cannot be read). Why a file that is there was not read goes to `refusal`.
AdvancedTexts ReadAdvancedMemory(const QString& path, std::string* refusal = nullptr);

// Replaces the file at `path` with the three texts, atomically, making its folder when it has gone;
// a failure names the folder or the file and why.
Status WriteAdvancedMemory(const QString& path, const AdvancedTexts& texts);

}  // namespace torvel::panel
