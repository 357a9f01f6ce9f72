/*
 * Guards a card against two users at once. A job claims the card by its key and keeps the lock
 * hold until Release, while a write outside a job gets its own hold through PermitWrite, for the
 * caller to keep. One claim can lend its hold to another, which then claims the same key without
 * asking the lock again. All of this state sits under mutex_, and a refusal leaves its reason
 * behind for BusyReason.
 */
#include "control/card_claim.h"

#include "base/text.h"
#include "base/trace.h"

namespace torvel {

// The port path comes first because it tells apart two cards that report the same serial; the
// prefix marks a key made from a serial.
std::string CardKeyOf(const HidInterfaceInfo& info) {
  if (!info.portPath.empty()) return info.portPath;
  if (!info.serialNumber.empty()) return "serial-" + NarrowText(info.serialNumber, std::string::npos);
  return info.path;
}

void CardClaim::SetOpenedKey(std::string key) {
  std::lock_guard lock(mutex_);
  openedKey_ = std::move(key);
}

std::string CardClaim::OpenedKey() const {
  std::lock_guard lock(mutex_);
  return openedKey_;
}

// Takes no lock itself: its callers already hold mutex_.
bool CardClaim::Refuse(const char* operation, std::string reason) {
  Trace("%s : %s ", operation, reason.c_str());
  busyReason_ = std::move(reason);
  return false;
}

bool CardClaim::Claim(const std::string& key, const char* operation) {
  std::lock_guard lock(mutex_);
  if (claimed_) {
    // Asking the lock again names this process as the holder, as any other caller would see it.
    CardLockRefusal refusal;
    if (locks_ != nullptr && !heldKey_.empty()) locks_->TryLock(heldKey_, CardLockMode::Job, &refusal);
    return Refuse(operation, refusal.busy ? refusal.text : "card busy");
  }
  std::shared_ptr<CardLockHold> hold;
  // A lent hold serves only its own key. With an empty key or no locks_, the claim succeeds with
  // no hold at all.
  if (!key.empty() && key == lentKey_) {
    hold = lentHold_;
  } else if (!key.empty() && locks_ != nullptr) {
    CardLockRefusal refusal;
    hold = locks_->TryLock(key, CardLockMode::Job, &refusal);
    if (!hold) return Refuse(operation, refusal.text);
  }
  claimed_ = true;
  heldKey_ = key;
  hold_ = std::move(hold);
  busyReason_.clear();
  return true;
}

void CardClaim::Release() {
  std::lock_guard lock(mutex_);
  claimed_ = false;
  heldKey_.clear();
  hold_.reset();
  lentKey_.clear();
  lentHold_.reset();
}

void CardClaim::Lend(CardClaim& other) const {
  if (&other == this) return;
  // Locking both mutexes in one step avoids a deadlock when two claims lend to each other at the
  // same time.
  std::scoped_lock lock(mutex_, other.mutex_);
  if (!hold_) return;
  other.lentKey_ = heldKey_;
  other.lentHold_ = hold_;
}

bool CardClaim::PermitWrite(std::unique_ptr<CardLockHold>& hold, const char* operation) {
  std::lock_guard lock(mutex_);
  if (claimed_ || openedKey_.empty() || locks_ == nullptr) return true;
  CardLockRefusal refusal;
  hold = locks_->TryLock(openedKey_, CardLockMode::Write, &refusal);
  if (!hold && refusal.busy) return Refuse(operation, refusal.text);
  busyReason_.clear();
  return true;
}

std::string CardClaim::BusyReason() const {
  std::lock_guard lock(mutex_);
  return busyReason_;
}

}  // namespace torvel
