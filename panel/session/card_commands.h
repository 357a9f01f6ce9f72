// SPDX-License-Identifier: LGPL-2.1-or-later
// CardCommands: everything a window asks of its card, as typed calls that answer a value and a Status.
//
// One per window that holds a card (the main window, the engineering dialog). It owns the window's
// DeviceSession (the card's thread), the HeldCard record, the jobs the window starts and the replug
// handshake of a recovery, so widgets never touch the control object and never re-decide a model rule.
//
// Answers:
// - Every call runs on the session thread in the order it was made; its answer comes back on the UI
//   thread to `done`, with `receiver` as context (a receiver destroyed meanwhile hears nothing; a null
//   receiver means the commands object itself).
// - An answer for a card that has been closed since the call was made (HeldCard::generation) is
//   dropped: nobody hears of a card that is gone.
// - Every failure is also emitted as `failed` with the step that failed and the card's or OS's reason
//   ("read register 0x30 of 0x55: …"), so a window's notice line shows it whoever made the call.
//
// Jobs (flash, XO3, EDID write, recovery) belong to the commands object: `jobProgressed` and
// `jobFinished` report them on the UI thread, `jobFinished` once and last. Destroying the object
// answers a waiting replug "no", cancels a job that has not touched a card, and waits for one that
// has; only then does the session (and the platform the jobs use) go.
//
// UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "control/jobs/device_job.h"
#include "firmware/firmware_file.h"
#include "panel/session/card_reads.h"
#include "panel/session/held_card.h"
#include "platform/platform.h"

namespace torvel {
struct OpenOptions;
enum class FlashTarget;
enum class ColorAttribute;
}  // namespace torvel

namespace torvel::panel {

class DeviceSession;
class JobRelay;
class ReplugHandshake;

// A value and how the call ended; the value is meaningful only when ok().
template <typename T>
struct Answer {
  T value{};
  Status status;
  bool ok() const { return status.ok(); }
  explicit operator bool() const { return ok(); }
};

template <typename T>
using Reply = std::function<void(Answer<T>)>;
using Ack = std::function<void(const Status&)>;

using RegisterBytes = std::vector<std::uint8_t>;
using EdidBytes = std::array<std::uint8_t, 256>;
inline constexpr int kColourAttributes = 5;  // brightness, contrast, hue, saturation, sharpness
using ColourValues = std::array<std::uint8_t, kColourAttributes>;

// What an open gives back: the ids the card answered with, and its serial ("" when it has none).
struct OpenedCard {
  int vendorId = 0;
  int productId = 0;
  std::string serial;
};

// One service action done to a card, as its history holds it.
struct CardAction {
  std::string time;     // when it ended, UTC, as "2027-01-04T11:43:25Z"
  std::string action;   // "flash device image", "edid write", …
  std::string file;     // the file's name without its folder; "" when none was sent
  std::string outcome;  // "succeeded", "failed" or "cancelled"
  std::string reason;   // why it failed; "" when it did not
};

// A recovery: the image to load, as it was read and checked, and the ids the card has once it runs it.
struct RecoveryOrder {
  firmware::FirmwareFile image;
  std::uint32_t vendorId = 0;
  std::uint32_t productId = 0;
};

class CardCommands : public QObject {
  Q_OBJECT

 public:
  // `platform` must outlive the object.
  explicit CardCommands(Platform& platform, QObject* parent = nullptr);
  ~CardCommands() override;
  CardCommands(const CardCommands&) = delete;
  CardCommands& operator=(const CardCommands&) = delete;

  const HeldCard& card() const { return held_; }
  Platform& platform() const { return platform_; }
  // The session the calls run on (for the session's own tests and the capture preview's owner).
  DeviceSession& session() const { return *session_; }

  // --- open and close ---
  // Binds the session's control object to the card `deviceId` (its instance id); the card counts as
  // held from the answer on. Whatever a failed open left behind is let go of by the next Close.
  void Open(const std::string& deviceId, const OpenOptions& options, const QObject* receiver, Reply<OpenedCard> done);
  // Lets go of the card (stops its capture, waits for a running card job) and of whatever an open
  // posted since the last close left; answers after the close ran. Answers to earlier calls are dropped.
  void Close(const QObject* receiver = nullptr, std::function<void()> done = {});
  // Answers once every call made so far has run (a wait cursor held over a close).
  void WhenIdle(const QObject* receiver, std::function<void()> done);

  // --- the register tool ---
  // Reads `count` bytes (0 … 32) of register `reg` of the I2C device at `address`.
  void ReadRegisters(std::uint8_t address, std::uint8_t reg, int count, const QObject* receiver,
                     Reply<RegisterBytes> done);
  void WriteRegisters(std::uint8_t address, std::uint8_t reg, const RegisterBytes& bytes, const QObject* receiver,
                      Ack done);

  // --- inputs and picture ---
  void SetVideoInput(int index, const QObject* receiver = nullptr, Ack done = {});
  // `debugText` goes to the debug output channel right before the card's write.
  void SetAudioInput(int value, const std::string& debugText, const QObject* receiver = nullptr, Ack done = {});
  // 0 bulk, 1 isochronous; the card resets and returns in the new mode.
  void SetTransferMode(int mode, const QObject* receiver = nullptr, Ack done = {});
  void SetToneMapping(bool on, const QObject* receiver = nullptr, Ack done = {});
  void SetColourRange(int range, const QObject* receiver = nullptr, Ack done = {});
  void SetNativePixelFormat(int format, const QObject* receiver = nullptr, Ack done = {});
  void SetEdidMode(int mode, const QObject* receiver = nullptr, Ack done = {});
  // The preview's mirror mode: 0 none, 1 horizontal, 2 vertical.
  void SetMirror(int mode, const QObject* receiver = nullptr, Ack done = {});
  // Reads the on-screen display's state and switches it the other way: answers whether it is on now.
  void ToggleOsd(const QObject* receiver, Reply<bool> done);
  void SaveSetting(const QObject* receiver, Ack done);
  void WriteToneMap(const std::array<std::int16_t, 1024>& table, const QObject* receiver = nullptr, Ack done = {});
  void ReadColour(const QObject* receiver, Reply<ColourValues> done);
  void SetColour(int attribute, std::uint8_t value, const QObject* receiver = nullptr, Ack done = {});

  // --- EDID ---
  // The port's 256 bytes; on a failure the value holds what arrived (zeros for the rest).
  void ReadEdid(int port, const QObject* receiver, Reply<EdidBytes> done);

  // --- the main window (card_commands_main.cpp) ---
  // Every scan: the supported cards present and the cards waiting in their boot loader. Needs no open card.
  void FindCards(const QObject* receiver, Reply<FoundCards> done);
  // Open with the window's capture running into `targets` (see Open).
  void OpenWithCapture(const std::string& deviceId, const CaptureTargets& targets, const QObject* receiver,
                       Reply<OpenedCard> done);
  // Made right after an open, so that nothing comes between the two on the wire: the read that fills
  // the window. The value always holds every field; its failedReads name the reads that failed, and
  // the first of them is the answer's status.
  void ReadAtOpen(const QObject* receiver, Reply<CardAtOpen> done);
  // The once-a-second signal poll; a poll that failed gives no lock and zeros.
  void ReadSignal(const QObject* receiver, Reply<SignalStatus> done);

  // --- the engineering dialog's card: its identity and presence (card_commands_identity.cpp) ---
  // Open as the engineering dialog opens a card: by its device id, without starting its capture.
  void OpenWithoutCapture(const std::string& deviceId, const QObject* receiver, Reply<OpenedCard> done);
  // The name the held card announces (its HID product string, as the open found it).
  void ReadCardName(const QObject* receiver, Reply<std::string> done);
  // Whether a device with the instance id `deviceId` is on the bus now, as the device database lists
  // it. Needs no open card; asked on the session thread, so a slow database never holds a window.
  void CheckPresent(const std::string& deviceId, const QObject* receiver, Reply<bool> done);
  // The last `count` service actions done to the card last opened (by its serial), newest first, from
  // the service history (card_commands_history.cpp). Sends nothing to the card, so it answers while
  // the card is away too; read on the session thread, after the calls and jobs made before it.
  void ReadCardHistory(int count, const QObject* receiver, Reply<std::vector<CardAction>> done);

  // --- the engineering dialog's firmware jobs (card_commands_firmware.cpp) ---
  // A device image (.IMG) into the flash at 0x000000, or an FPGA bitstream (a path with ".BIT" in it)
  // at 0x040000: the bytes as firmware::ReadFirmwareFile read and checked them.
  void StartImageFlash(firmware::FirmwareFile file);
  void StartDisplayPortFlash(firmware::FirmwareFile file);
  // The core's rule: the one model with an XO3 update.
  static bool CarriesXo3(int vendorId, int productId);

  // --- Advanced Options: the names and serial the card announces (card_commands_identity.cpp) ---
  // The card decides what it takes (names of at most 30 characters, a serial of 8 letters or digits).
  void SetVideoFilterName(const std::string& name, const QObject* receiver, Ack done);
  void SetAudioFilterName(const std::string& name, const QObject* receiver, Ack done);
  void ClearVideoFilterName(const QObject* receiver, Ack done);
  void ClearAudioFilterName(const QObject* receiver, Ack done);
  void SetSerialNumber(const std::string& serial, const QObject* receiver, Ack done);
  void ClearSerialNumber(const QObject* receiver, Ack done);
  // Commits the filter names to the card's flash; the card then resets and returns under them.
  void WriteFilterNamesToFlash(const QObject* receiver, Ack done);

  // --- jobs: one at a time; a refused start is reported through jobFinished like any other end ---
  bool jobRunning() const { return jobRunning_; }
  // How long a recovery waits for a card to be replugged (set by StartRecovery).
  std::chrono::seconds replugWait() const { return replugWait_; }
  void StartFlash(FlashTarget target, firmware::FirmwareFile file);
  void StartXo3();
  // `file`: where the bytes came from, named (without its folder) in the card's history.
  void StartEdidWrite(int port, const EdidBytes& edid, const std::string& file = {});
  // Needs no open card: the card waits in its boot loader. A card that must be replugged asks
  // through replug() and waits replugWait for it.
  void StartRecovery(const RecoveryOrder& order, std::chrono::seconds replugWait = std::chrono::seconds(60));
  ReplugHandshake& replug() const { return *replug_; }

 signals:
  // A call or job failed; the status names the step and the reason.
  void failed(const torvel::Status& reason);
  void jobProgressed(const torvel::JobProgress& progress);
  void jobFinished(const torvel::Status& outcome);

 private:
  friend struct CommandsAccess;  // card_commands_ask.h: the one generic way a call reaches the card

  void BeginJob();
  void OnJobFinished(const Status& outcome);
  void AwaitReturnAfterFlash();

  Platform& platform_;
  std::unique_ptr<DeviceSession> session_;
  JobRelay* relay_;
  std::unique_ptr<ReplugHandshake> replug_;
  std::shared_ptr<DeviceJob> recovery_;  // the last recovery; it does not use the session's card
  HeldCard held_;
  bool sessionMayHoldCard_ = false;  // an open was posted since the last close
  bool jobRunning_ = false;
  bool flashRunning_ = false;  // the running job is a flash, whose line waits for the card's return
  std::chrono::seconds replugWait_{60};
};

}  // namespace torvel::panel
