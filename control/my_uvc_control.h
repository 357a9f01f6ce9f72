// SPDX-License-Identifier: LGPL-2.1-or-later
// MyUVCControl: the control object of one capture card — its HID I2C bridge, discovery and open.
//
// Device operations return 1 on success and 0 on failure. Every transfer re-opens the card's HID
// interface first, so a card that was unplugged and re-plugged is picked up without a new open.
//
// Thread rules:
// - Register and vendor calls may come from any thread: each transfer (request and reply) holds the
//   bridge lock, so two threads' transfers never interleave on the wire; a job's transfers hold it too.
// - Open, Close, StartCapture and StopCapture change the object's state: call them from one thread at
//   a time and not while another thread is inside a call (a front end's device session does all of
//   them on its own thread). Close and the destructor wait for a running job.
// - LastStatus/LastError and the id accessors are safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/status.h"
#include "base/text.h"
#include "control/bridge/card_claim.h"
#include "control/bridge/register_map.h"
#include "control/capi/qzuvc.h"
#include "control/capture/card_capture.h"
#include "graph/preview_surface.h"
#include "platform/platform.h"

namespace torvel {

class DeviceJob;

// Bit 20 of a HID tag marks that a HID interface was found for the product id in the low 16 bits.
inline constexpr std::uint32_t kHidTagFound = 1u << 20;

inline constexpr int kHidReadReplySize = 37;  // read reply buffer; the card's data starts at byte 0
inline constexpr int kHidWriteReportSize = 37;
inline constexpr int kMaxWriteCount = 33;  // data area of a write report (bytes 4 … 36)
inline constexpr int kMaxReadCount = 37;   // a reply buffer cannot carry more

// Report ids of the bridge.
inline constexpr std::uint8_t kReportReadRequest = 9;
inline constexpr std::uint8_t kReportReadReply = 10;
inline constexpr std::uint8_t kReportWrite = 11;
inline constexpr std::uint8_t kReportDeviceReset = 0x12;

// The input signal as the card reports it in its status blocks.
struct SignalFormat {
  int width = 0;
  int height = 0;
  int frameRate = 0;  // nominal, integer frames per second
  bool interlaced = false;
  bool fractionalRate = false;  // true rate = nominal × 1000 / 1001
  bool locked = false;
  bool hdcp = false;
  bool furtherFlag = false;  // bit 4 of the basic block; reported, not interpreted
  bool isochronous = false;  // basic block only: the card's USB transfer mode
};

// The five bytes of the colour block, in register order.
enum class ColorAttribute { Brightness = 0, Contrast = 1, Hue = 2, Saturation = 3, Sharpness = 4 };

inline constexpr std::size_t kToneMapEntries = 1024;

// What an open asks for besides the card itself. Capture runs from the open until Close; the
// callbacks are called on the media engine's streaming threads, the preview is filled from them.
// The outputs (preview, callbacks, silent audio) are the capture's own (CaptureOutputs).
struct OpenOptions : CaptureOutputs {
  bool startCapture = true;  // build and run the card's video and audio capture graphs
  // Which card OpenByDeviceId opens when several carry the DeviceID (cards with one serial share it):
  // its 0-based instance among its model's capture devices (ListedCard::instance). Unset: the first.
  std::optional<std::size_t> instance = std::nullopt;
};

class MyUVCControl {
 public:
  explicit MyUVCControl(Platform& platform);
  ~MyUVCControl();
  MyUVCControl(const MyUVCControl&) = delete;
  MyUVCControl& operator=(const MyUVCControl&) = delete;

  // --- HID I2C bridge ---
  // Reads `count` bytes of register `reg` of the I2C device at `address` into destination[0…count-1].
  int ReadI2cData(std::uint8_t* destination, std::uint8_t address, std::uint8_t reg, int count);
  // Writes source[0…count-1] to register `reg` of the I2C device at `address`; count 0 is valid.
  int WriteI2cData(const std::uint8_t* source, int count, std::uint8_t address, std::uint8_t reg);
  // Closes and re-opens the HID interface of `currentHidTag`; 1 when it is open afterwards.
  int ReopenHid();
  // Sends the device reset report; the card leaves the bus and returns.
  void ResetDevice();
  int GetHidProductString(std::string& text);
  int GetHidManufacturerString(std::string& text);

  // --- discovery and open ---
  // Appends one record per supported capture device, in the OS's enumeration order.
  int EnumerateCaptureDevices(std::vector<QZUVC_DEVICE_INFO>& devices);
  // Appends and counts the present USB devices that match the 31-pair table.
  int EnumerateUsbDevices(std::vector<QZUVC_DEVICE_INFO>& devices,
                          std::span<const QZUVC_DEVICE_ID_PAIR, QZUVC_DEVICE_TABLE_SIZE> table);
  // Both bind the object to one card and, unless the options say otherwise, start its capture (whose
  // outcome does not change the result). A preview or callback left null in the options keeps the
  // one the object already has.
  int OpenByIds(int vendorId, int productId, const OpenOptions& options = {});
  int OpenByDeviceId(const char* deviceId, const OpenOptions& options = {});
  std::uint32_t SelectHidTag(int productId);
  void Close();

  // --- vendor commands on the controller's register file (vendor_*.cpp) ---
  int SetTransferMode(int mode);  // 0 bulk, 1 isochronous; the card resets afterwards
  int GetTransferMode(bool& isochronous);
  int GetVideoFormatPollingRead(SignalFormat& format);
  int GetExtendedVideoStatus(SignalFormat& format);
  int GetFirmwareVer(std::uint32_t& version);
  int GetFirmwareVerFpgaXO3(std::uint8_t& version);
  int SetVideoInput(int index);
  int SetAudioInput(int value);
  int GetAudioInput(int& value);
  int GetOsdState(int& state);
  int EnableOsd();
  int DisableOsd();
  int SaveSetting();
  int SetNativePixelFormat(int format);
  int SetDeinterlaceMode(int mode);
  int SetHdrToSdrToneMapping(bool on);
  int GetHdrToSdrToneMapping(std::uint8_t& value);
  int SetColorRange(int range);
  int GetColorRange(std::uint8_t& range);
  int SetColorAttribute(ColorAttribute attribute, std::uint8_t value);
  int GetColorAttribute(ColorAttribute attribute, std::uint8_t& value);
  int SetBrightness(std::uint8_t value) { return SetColorAttribute(ColorAttribute::Brightness, value); }
  int SetContrast(std::uint8_t value) { return SetColorAttribute(ColorAttribute::Contrast, value); }
  int SetHue(std::uint8_t value) { return SetColorAttribute(ColorAttribute::Hue, value); }
  int SetSaturation(std::uint8_t value) { return SetColorAttribute(ColorAttribute::Saturation, value); }
  int SetSharpness(std::uint8_t value) { return SetColorAttribute(ColorAttribute::Sharpness, value); }
  int GetBrightness(std::uint8_t& value) { return GetColorAttribute(ColorAttribute::Brightness, value); }
  int GetContrast(std::uint8_t& value) { return GetColorAttribute(ColorAttribute::Contrast, value); }
  int GetHue(std::uint8_t& value) { return GetColorAttribute(ColorAttribute::Hue, value); }
  int GetSaturation(std::uint8_t& value) { return GetColorAttribute(ColorAttribute::Saturation, value); }
  int GetSharpness(std::uint8_t& value) { return GetColorAttribute(ColorAttribute::Sharpness, value); }
  int SetEdidMode(int mode);
  int GetEdidMode(std::uint8_t& mode);
  int SetSerialNumber(const std::string& serial);
  int ClearSerialNumber();
  int SetVideoCaptureFilterName(const std::string& name);
  int SetAudioCaptureFilterName(const std::string& name);
  int ClearVideoCaptureFilterName();
  int ClearAudioCaptureFilterName();
  int UpdateCaptureFilterNameToFlash();
  int WriteToneMappingTable(std::span<const std::int16_t, kToneMapEntries> table);
  // The 256-byte EDID of an input port (0 HDMI, 1 VGA, 2 DVI, 3 DisplayPort) in 8-byte chunks; 1 only
  // when every chunk arrived (a read) or was written and read back unchanged (a write).
  int ReadEdid(std::uint8_t* destination, int portType);
  int WriteEdid(const std::uint8_t* source, int portType);
  // The I2C address of a port's EDID memory on this card's model.
  std::uint8_t EdidAddress(int portType) const;

  // --- capture (the CardCapture it holds, capture/card_capture.h): the card's video and audio graphs ---
  // Builds and runs both graphs for the instanceIndex-th card of the model; 1 when the video side
  // runs. An open does not depend on it: register access works without graphs.
  int StartCapture(int instanceIndex);
  // Interlace flags of the video capture's first capability (0 = progressive); 0 without capture.
  int GetVideoInterlaceFlags(int& flags) { return capture_ ? capture_->GetVideoInterlaceFlags(flags) : 0; }
  // Stops both graphs, then closes the video graph and the audio graph.
  void StopCapture() {
    if (capture_) capture_->Stop();
  }

  // --- jobs (jobs/device_job.h, jobs/card_jobs.h): at most one runs on this object at a time ---
  bool JobRunning() const;
  // The job started last on this object, running or ended; null before the first.
  std::shared_ptr<DeviceJob> LastJob() const;
  // Blocks until the running job (if any) has ended. Close and the destructor wait this way.
  void WaitForJob();
  // Runs `use` on the open HID interface under the bridge lock, so that no register transfer falls
  // between a transfer's reports and nobody closes the handle under it. False when it is not open.
  bool UseHidDevice(const std::function<bool(HidDevice&)>& use);

  // --- the card lock: one writer at a time per card, across handles and processes ---
  // A firmware job, an EDID write and a recovery hold their card for their whole length; the
  // object's own register writes go on meanwhile, while any other holder's job or register write is
  // refused at once with nothing sent ("card busy (pid N)", also traced). Reads are never refused.
  // Claims the card this object opened (or, for a recovery, the card named by its port); 1 when held.
  int ClaimCard(const char* operation) { return ClaimCard(cardClaim_.OpenedCard(), operation); }
  int ClaimCard(const CardLockTarget& card, const char* operation);
  void ReleaseCard() { cardClaim_.Release(); }
  // Lets `other` run its work under this object's claim (the recovery's flash step on the restarted card).
  void LendCardHold(MyUVCControl& other) const { cardClaim_.Lend(other.cardClaim_); }
  // Why the last claim or register write of this object was refused; empty when it was not.
  std::string BusyReason() const { return cardClaim_.BusyReason(); }

  // --- reasons ---
  // The most recent failure of this object: the step that failed ("read register 0x02 of 0x55")
  // and the reason beneath it, the OS or simulator text ("sim:card1/hid0: device not present"). Ok
  // until something fails; a later success does not clear it, so read it right after a 0 result.
  // Safe from any thread; with several threads on one object it is the failure that came last.
  Status LastStatus() const;
  std::string LastError() const { return LastStatus().reason(); }
  // For a layer above that refuses a call before it reaches the object (the flat API's argument
  // checks): the refusal becomes the object's last failure.
  void NoteFailure(Status failure) { Fail(std::move(failure)); }

  bool HidDeviceOpen() const { return hidDevice_ != nullptr; }
  Platform& platform() const { return platform_; }

  // --- the opened card as the service history names it (jobs/service_history.h) ---
  // Its USB serial and port path as its HID interface reports them; empty when not known.
  std::string OpenedSerial() const;
  std::string OpenedPortPath() const;
  // The firmware version this object last read from the card ("0x01020304"); empty before.
  std::string KnownFirmwareVersion() const;

  // --- object state, as the flat API and the front ends read it ---
  std::int32_t State() const { return state; }        // 1 once the flat API created the object
  void MarkCreated() { state = 1; }                   // the flat API made it: its handle is valid
  std::int32_t VendorId() const { return vendorId; }  // -1 while no card is open
  std::int32_t ProductId() const { return productId; }
  std::uint32_t CurrentHidTag() const { return currentHidTag; }
  const std::string& DeviceName() const { return deviceName; }
  // The capture graphs the open started (empty when it started none; their thread rules are in
  // graph.h), and the frame rate the video graph runs at.
  CAnalogDeviceVideoGraph& VideoGraph() { return Capture().VideoGraph(); }
  CAnalogDeviceAudioGraph& AudioGraph() { return Capture().AudioGraph(); }
  double VideoFrameRate() const { return Capture().VideoFrameRate(); }
  std::uint32_t AudioSampleRate() { return Capture().AudioSampleRate(); }

 private:
  friend class CardJob;                           // registers itself as this object's job and ends it
  bool AdoptJob(std::shared_ptr<DeviceJob> job);  // false while another job runs
  void EndJob();
  int ReopenHidLocked();
  void ApplyOpenOptions(const OpenOptions& options);
  Status OpenHidLocked();  // ReopenHidLocked with the reason it failed
  // Records `failure` as LastStatus and returns 0, the failed device result.
  int Fail(Status failure);
  int Fail(StatusKind kind, std::string reason) { return Fail(Status::Failure(kind, std::move(reason))); }
  // AcceptValue, recording a refusal as the failure.
  bool Accept(const char* who, std::int64_t value, ValueRange range);
  bool RequireOpenCard();  // OpenWithIds, recording why not
  bool RequireOpenHid();   // HidDeviceOpen and Reachable, recording why not
  void ResetHidState(int vendor, int product);
  void AddHidInterface(const HidInterfaceInfo& info);
  int GetHidString(bool product, std::string& text);
  bool Reachable();          // ReopenHid as a pre-check
  bool OpenWithIds() const;  // vendorId and productId set
  int WriteRegister(std::uint8_t reg, const std::uint8_t* data, int count);
  int WriteRegisterByte(std::uint8_t reg, std::uint8_t value);
  int ReadRegister(std::uint8_t reg, std::uint8_t* data, int count);
  int WriteStoredText(std::uint8_t reg, const std::string& text, const char* traceFormat);
  // Writes the history line of an identity or settings call and passes its result on.
  int Recorded(const char* action, int result, const std::string& value = "");

  // Object state. The ids may change (open, close) while another thread reads them.
  std::atomic<std::int32_t> state{0};
  std::atomic<std::int32_t> vendorId{-1};
  std::atomic<std::int32_t> productId{-1};
  std::uint32_t currentHidTag = 0;
  std::string deviceName;
  std::uint8_t colorAttributes[5] = {};
  mutable std::mutex identityLock_;  // guards the three below
  std::string openedSerial_;
  std::string openedPortPath_;
  std::string knownFirmware_;

  // The capture, made on first use (a control object that only talks to registers never loads the
  // media module): the graphs, what the open hands to them, and the format the video graph runs in.
  // Declared before the HID handle, so the graphs are destroyed after it is closed.
  CardCapture& Capture() const;
  mutable std::once_flag captureMade_;
  mutable std::unique_ptr<CardCapture> capture_;

  Platform& platform_;
  std::vector<std::string> hidPaths_;
  std::vector<std::uint32_t> hidTags_;
  std::map<std::uint32_t, std::uint32_t> hidTagByProductId_;
  std::unique_ptr<HidDevice> hidDevice_;
  // Held for each transfer (request and reply), and wherever the HID handle is replaced, so no
  // thread ever uses a handle another thread is closing.
  std::mutex bridgeLock_;
  mutable std::mutex jobLock_;
  std::shared_ptr<DeviceJob> lastJob_;
  bool jobRunning_ = false;
  CardClaim cardClaim_;
  mutable std::mutex statusLock_;  // guards lastStatus_ only; never held around device work
  Status lastStatus_;
};

}  // namespace torvel
