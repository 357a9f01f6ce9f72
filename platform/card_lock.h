// SPDX-License-Identifier: LGPL-2.1-or-later
// Card lock seam: one writer at a time per card, across processes and across handles of one
// process. A job that writes a card (a flash, an EDID write, a recovery) holds its card's lock for
// its whole length; a single register write holds it beside other register writes, never inside a
// job. Reads take no lock.
#pragma once

#include <memory>
#include <string>

#include "base/status.h"

namespace torvel {

enum class CardLockMode {
  Job,    // alone on the card; a refusal names the holder's process while it lives
  Write,  // one register write: beside other writes, refused while a job holds the card
};

// What a card is locked by.
struct CardLockTarget {
  std::string key;   // its USB port path such as "1-2.3", or a serial
  std::string node;  // the device node every writer of the card opens ("/dev/hidraw3"); empty: none
};

// A lock given; released when destroyed, and by the OS when the process ends however it ends.
class CardLockHold {
 public:
  virtual ~CardLockHold() = default;
};

// Why a lock was not given.
struct CardLockRefusal {
  bool busy = false;  // another holder has the card; false: the lock itself could not be made
  int holderPid = 0;  // the job holder's process id; 0 when it is not known or has ended
  std::string text;   // "card busy (pid 1234)", or what failed with the OS reason
};

class CardLocks {
 public:
  virtual ~CardLocks() = default;

  // Takes the lock of `card` without waiting. Every call is a holder of its own: two holds in one
  // process exclude each other as two processes do. Null when the lock was not given, with the
  // reason in `refusal`.
  virtual std::unique_ptr<CardLockHold> TryLock(const CardLockTarget& card, CardLockMode mode,
                                                CardLockRefusal* refusal) = 0;

  // Whether the folder the lock files go to can hold them now (made when missing, as the first lock
  // would), with that folder in `folder`; a failure names it and why. Backends without a folder have
  // nothing to check (and leave `folder` empty).
  virtual Status CheckFolder(std::string* folder) {
    if (folder != nullptr) folder->clear();
    return Status::Ok();
  }
};

}  // namespace torvel
