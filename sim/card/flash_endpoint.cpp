// SPDX-License-Identifier: LGPL-2.1-or-later
#include "sim/card/flash_endpoint.h"

#include <algorithm>

#include "base/hex.h"
#include "sim/card/card_mode.h"
#include "sim/card/flash_memory.h"

namespace torvel::sim {
namespace {

using Data = std::span<const std::uint8_t>;

// Checks the host's flash reports and turns them into changes of the card's flash state and image.
// The report methods validate first, then call the erase, poll and program functions, which the
// FX3 flash programmer also calls. An erase puts its 0xFF bytes into the image at once; only the
// busy state lingers in FlashState, until enough status polls or enough time have gone by. Code
// that changes this state marks the session dirty.
constexpr std::size_t kModeLength = 2;
constexpr std::size_t kEraseLength = 2;
constexpr std::size_t kStatusLength = 2;
constexpr std::size_t kPageHeader = 5;  // id, page hi, page lo, length hi, length lo
constexpr std::size_t kPageWriteLength = kPageHeader + kFlashPageSize;
constexpr std::uint8_t kEndMarker[] = {kPageWriteReport, 0x10, 0x00, 0x00, 0x00};
// The bitstream's size record: a page write of 8 bytes to the first page of the bitstream area.
constexpr std::uint32_t kSizeRecordPage = 0x0400;
constexpr std::uint32_t kSizeRecordLength = 8;
// How far apart a host paces its erase status requests; an erase of N busy polls lasts N + 1 of them.
constexpr std::int64_t kHostPollPacingMs = 100;

// The card refuses a well-formed report in its present state, or one it cannot parse.
Status Refuse(std::string reason) { return Status::Failure(std::move(reason)); }
Status Malformed(std::string reason) { return Status::Failure(StatusKind::InvalidInput, std::move(reason)); }

// The caller must have checked that `offset` + 1 lies inside the report. Bytes 0x04, 0x00 give
// 0x0400.
std::uint32_t BigEndian16(Data report, std::size_t offset) {
  return static_cast<std::uint32_t>(report[offset] << 8 | report[offset + 1]);
}

// The common gate of every report but the mode report.
Status InWritingMode(const CardState& card) {
  return card.flash.writingMode ? Status() : Refuse("not in flash writing mode");
}

std::string Sized(const char* what, std::size_t length) {
  return std::string(what) + " of " + std::to_string(length) + " bytes";
}

}  // namespace

Status StartSectorErase(Session& session, int card, std::uint32_t sector) {
  CardState& state = session.Card(card);
  // Tested ahead of the busy check, so under this fault a repeated erase is accepted again instead
  // of refused.
  if (state.faults.eraseNeverFinishes) {
    state.flash.eraseHung = true;
    session.dirty = true;
    return {};
  }
  if (state.flash.EraseBusy()) return Refuse("sector erase refused: an erase is running");
  Status erased = FlashMemory(FlashPath(std::string(session.directory), card)).EraseSector(sector);
  // Leaving here keeps a failed erase from starting any busy time.
  if (!erased.ok()) return erased;
  if (NoteFlashChange(state, sector * kFlashSectorSize, kFlashSectorSize)) session.dirty = true;
  if (session.state.eraseBusyPolls > 0) {
    state.flash.erasePollsLeft = session.state.eraseBusyPolls;
    // With 3 busy polls the end lies 400 ms ahead: a host polling every 100 ms uses up its polls
    // at 300 ms and sees the idle answer at 400 ms. The time limit serves hosts that stop polling.
    state.flash.eraseEndsAtMs = session.nowMs + (session.state.eraseBusyPolls + 1) * kHostPollPacingMs;
    session.dirty = true;
  }
  return {};
}

void FinishDueErases(Session& session) {
  // Cards are numbered from 1, and the first number not on the bus ends the walk.
  for (int card = 1; session.HasCard(card); ++card) {
    FlashState& flash = session.Card(card).flash;
    // A hang sets no poll count of its own, so time alone does not end it here.
    if (flash.erasePollsLeft > 0 && session.nowMs >= flash.eraseEndsAtMs) {
      flash.EndErase();
      session.dirty = true;
    }
  }
}

bool PollEraseBusy(Session& session, int card) {
  FlashState& flash = session.Card(card).flash;
  // Taken before the countdown, so the request that uses up the last poll still reports busy: with
  // 2 polls left the answers are true, true, false.
  bool busy = flash.EraseBusy();
  if (!flash.eraseHung && flash.erasePollsLeft > 0) {
    if (--flash.erasePollsLeft == 0) flash.EndErase();
    session.dirty = true;
  }
  return busy;
}

Status ProgramFlash(Session& session, int card, std::uint32_t address, Data data) {
  FlashMemory memory(FlashPath(std::string(session.directory), card));
  // The state hears of the change only once the image holds it.
  if (Status programmed = memory.Program(address, data); !programmed.ok()) return programmed;
  if (NoteFlashChange(session.Card(card), address, data.size())) session.dirty = true;
  return {};
}

Status FlashEndpoint::SetMode(Session& session, int card, Data report) {
  if (report.size() != kModeLength) return Malformed(Sized("flash mode report", report.size()) + ", expected 2");
  if (report[1] > 1) return Malformed("flash mode " + std::to_string(report[1]) + " unknown");
  CardState& state = session.Card(card);
  bool enter = report[1] == 1;
  // Each fault blocks one direction only, and does so even when the card is already in the
  // requested mode.
  if (enter && state.faults.refuseFlashMode) return Refuse("flash writing mode refused");
  if (!enter && state.faults.refuseLeaveFlashMode) return Refuse("leaving flash writing mode refused");
  if (state.flash.writingMode != enter) {
    state.flash.writingMode = enter;
    session.dirty = true;
  }
  // The firmware starts its flash writing afresh: an erase a host left running is over.
  if (enter && state.flash.erasePollsLeft > 0) {
    state.flash.EndErase();
    session.dirty = true;
  }
  return {};
}

// An erase started while the erase engine hangs is taken and never finishes; otherwise a running erase
// makes the card refuse the next one.
Status FlashEndpoint::EraseSector(Session& session, int card, Data report) {
  // The mode gate comes before the length check, so a malformed report outside writing mode gets
  // the mode refusal, not InvalidInput.
  if (Status gate = InWritingMode(session.Card(card)); !gate.ok()) return gate;
  if (report.size() != kEraseLength) return Malformed(Sized("sector erase report", report.size()) + ", expected 2");
  // A one-byte sector number reaches 0 to 255, which is exactly the 16 MiB flash in 64 KiB steps.
  return StartSectorErase(session, card, report[1]);
}

Status FlashEndpoint::EraseStatus(Session& session, int card, std::span<std::uint8_t> buffer) {
  if (Status gate = InWritingMode(session.Card(card)); !gate.ok()) return gate;
  if (buffer.size() != kStatusLength) return Malformed(Sized("erase status buffer", buffer.size()) + ", expected 2");
  // Polling comes after both checks, so a refused request uses up none of the busy polls.
  buffer[0] = PollEraseBusy(session, card) ? 1 : 0;
  buffer[1] = 0;
  return {};
}

Status FlashEndpoint::WritePage(Session& session, int card, Data report) {
  CardState& state = session.Card(card);
  if (Status gate = InWritingMode(state); !gate.ok()) return gate;
  // At this point the flag says only that the length is 5; the bytes are compared below, where
  // equal lengths keep std::equal inside both ranges.
  bool endMarker = report.size() == std::size(kEndMarker);
  if (!endMarker && report.size() != kPageWriteLength) {
    return Malformed(Sized("page write report", report.size()) + ", expected 261 or the 5-byte end marker");
  }
  if (endMarker && !std::equal(report.begin(), report.end(), std::begin(kEndMarker))) {
    return Malformed("5-byte page write that is not the end marker");
  }
  if (state.flash.EraseBusy()) return Refuse("page write refused: an erase is running");
  // The end marker passes through these checks too. Its bytes read as page 0x1000 with length 0,
  // so a fault that refuses page 0x1000 refuses the marker as well.
  std::uint32_t page = BigEndian16(report, 1);
  std::uint32_t length = BigEndian16(report, 3);
  if (length > kFlashPageSize) return Malformed("page write of " + std::to_string(length) + " bytes, at most 256");
  if (state.faults.refusedPages.contains(static_cast<int>(page)))
    return Refuse("page " + HexNumber(page, 4) + " refused");
  if (state.faults.refuseSizeRecord && !endMarker && page == kSizeRecordPage && length == kSizeRecordLength) {
    return Refuse("bitstream size record refused");
  }
  if (endMarker) {
    ++state.flash.displayPortEndMarkers;
    session.dirty = true;
    return {};
  }
  // Page 0x0400 starts at address 0x040000, and the highest page, 0xFFFF, at 0xFFFF00, still
  // inside the flash. The bound on `length` above keeps the subspan within the 261-byte report.
  return ProgramFlash(session, card, page * kFlashPageSize, report.subspan(kPageHeader, length));
}

}  // namespace torvel::sim
