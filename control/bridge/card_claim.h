// SPDX-License-Identifier: LGPL-2.1-or-later
// Which card a control object holds through the card lock seam, and why its last attempt was refused.
//
// A claim is long work of the object that writes the card (a firmware job, an EDID write, a
// recovery): it holds the card's lock until released, and the object's own register writes go on
// under it. Any other object's claim or write meanwhile is refused, in this process or another.
// Every member may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/card_lock.h"
#include "platform/hid.h"

namespace torvel {

// What a card is locked by: the key is its USB port path, else its serial, else the interface path;
// the node is the interface path, which the HID backend opens.
CardLockTarget CardLockOf(const HidInterfaceInfo& info);

class CardClaim {
 public:
  explicit CardClaim(CardLocks* locks) : locks_(locks) {}

  // The card the object opened; an empty key while none.
  void SetOpenedCard(CardLockTarget card);
  CardLockTarget OpenedCard() const;

  // Holds `card` for `operation` (named in the refusal's trace line). True when held,
  // also when there is nothing to lock by (no key, no lock seam); false when another holder has it,
  // when this object already holds a claim, or when the lock cannot be made.
  bool Claim(const CardLockTarget& card, const char* operation);
  void Release();

  // Gives `other` this claim's hold, to be taken by other's next Claim of the same key and dropped at
  // its Release: work on another object that is part of this claim's work.
  void Lend(CardClaim& other) const;

  // For one register write of `operation`: true with `hold` keeping jobs out until the write is done
  // (empty when this object's own claim covers the write); false when a job of another holder has
  // the card. A lock that cannot be made keeps no writer out: no job can hold it either.
  bool PermitWrite(std::unique_ptr<CardLockHold>& hold, const char* operation);

  // Why the last claim or write was refused ("card busy (pid 1234)"); empty when it was not.
  std::string BusyReason() const;

 private:
  bool Refuse(const char* operation, std::string reason);

  CardLocks* locks_;
  mutable std::mutex mutex_;
  CardLockTarget opened_;
  bool claimed_ = false;
  CardLockTarget held_;
  std::shared_ptr<CardLockHold> hold_;  // null while claimed without a lock
  std::string lentKey_;
  std::shared_ptr<CardLockHold> lentHold_;
  std::string busyReason_;
};

}  // namespace torvel
