// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/bridge/card_claim.h"

#include "base/text.h"
#include "base/trace.h"

namespace torvel {

namespace {

// Keeps a card to one job at a time, with a flag inside the claim and a card lock behind it. Claim
// takes the lock for a job, Lend shares that hold with another claim, Release lets go, and
// PermitWrite takes a separate lock for writes outside a job. The key that names a card is its
// port path, else its serial number, else its device path. The claim's state is guarded by mutex_.
std::string CardKeyOf(const HidInterfaceInfo& info) {
  if (!info.portPath.empty()) return info.portPath;
  if (!info.serialNumber.empty()) return "serial-" + NarrowText(info.serialNumber, std::string::npos);
  return info.path;
}

}  // namespace

CardLockTarget CardLockOf(const HidInterfaceInfo& info) { return {CardKeyOf(info), info.path}; }

void CardClaim::SetOpenedCard(CardLockTarget card) {
  std::lock_guard lock(mutex_);
  opened_ = std::move(card);
}

CardLockTarget CardClaim::OpenedCard() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

// Call with mutex_ held, since it sets busyReason_. It returns false so that callers can pass the
// refusal straight on.
bool CardClaim::Refuse(const char* operation, std::string reason) {
  Trace("%s : %s ", operation, reason.c_str());
  busyReason_ = std::move(reason);
  return false;
}

bool CardClaim::Claim(const CardLockTarget& card, const char* operation) {
  std::lock_guard lock(mutex_);
  if (claimed_) {
    // Asking the lock again names this process as the holder, as any other caller would see it.
    CardLockRefusal refusal;
    if (locks_ != nullptr && !held_.key.empty()) locks_->TryLock(held_, CardLockMode::Job, &refusal);
    return Refuse(operation, refusal.busy ? refusal.text : "card busy");
  }
  std::shared_ptr<CardLockHold> hold;
  // A hold lent for this same card is shared instead of asking for a lock that the lender already
  // has.
  if (!card.key.empty() && card.key == lentKey_) {
    hold = lentHold_;
  } else if (!card.key.empty() && locks_ != nullptr) {
    CardLockRefusal refusal;
    hold = locks_->TryLock(card, CardLockMode::Job, &refusal);
    if (!hold) return Refuse(operation, refusal.text);
  }
  // State changes only after every refusal is behind, so a failed Claim leaves the claim free.
  // Without a key or a lock service the claim succeeds with no hold.
  claimed_ = true;
  held_ = card;
  hold_ = std::move(hold);
  busyReason_.clear();
  return true;
}

// Gives up only this claim's share: a hold lent to another claim lives on until that one drops it
// too. An unused loan is dropped as well.
void CardClaim::Release() {
  std::lock_guard lock(mutex_);
  claimed_ = false;
  held_ = {};
  hold_.reset();
  lentKey_.clear();
  lentHold_.reset();
}

void CardClaim::Lend(CardClaim& other) const {
  // Locking the same mutex twice below would be undefined.
  if (&other == this) return;
  // Takes both mutexes together, so two claims lending to each other cannot deadlock.
  std::scoped_lock lock(mutex_, other.mutex_);
  if (!hold_) return;
  other.lentKey_ = held_.key;
  other.lentHold_ = hold_;
}

bool CardClaim::PermitWrite(std::unique_ptr<CardLockHold>& hold, const char* operation) {
  std::lock_guard lock(mutex_);
  // A job already holds the card, or there is nothing to lock; the write may go ahead and `hold`
  // is left as it was.
  if (claimed_ || opened_.key.empty() || locks_ == nullptr) return true;
  CardLockRefusal refusal;
  hold = locks_->TryLock(opened_, CardLockMode::Write, &refusal);
  // Only a busy card refuses the write; when the lock fails for another reason the write goes
  // ahead with `hold` empty.
  if (!hold && refusal.busy) return Refuse(operation, refusal.text);
  busyReason_.clear();
  return true;
}

std::string CardClaim::BusyReason() const {
  std::lock_guard lock(mutex_);
  return busyReason_;
}

}  // namespace torvel
