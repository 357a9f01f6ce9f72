// MyUVCControl: the control object of one capture card — its HID I2C bridge, discovery and open.
//
// Device operations return 1 on success and 0 on failure. Every transfer re-opens the card's HID
// interface first, so a card that was unplugged and re-plugged is picked up without a new open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "control/qzuvc.h"
#include "platform/platform.h"

namespace torvel {

// Bit 20 of a HID tag marks that a HID interface was found for the product id in the low 16 bits.
inline constexpr std::uint32_t kHidTagFound = 1u << 20;

inline constexpr int kHidReadReplySize = 37;  // read reply buffer: report id slot + 36 bytes
inline constexpr int kHidWriteReportSize = 37;
inline constexpr int kMaxWriteCount = 33;     // data area of a write report (bytes 4 … 36)
inline constexpr int kMaxReadCount = 37;      // a reply buffer cannot carry more
inline constexpr std::size_t kNarrowTextSize = 260;  // narrow texts hold at most 259 bytes + zero

// Report ids of the bridge.
inline constexpr std::uint8_t kReportReadRequest = 9;
inline constexpr std::uint8_t kReportReadReply = 10;
inline constexpr std::uint8_t kReportWrite = 11;
inline constexpr std::uint8_t kReportDeviceReset = 0x12;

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
  int OpenByIds(int vendorId, int productId);
  int OpenByDeviceId(const char* deviceId);
  std::uint32_t SelectHidTag(int productId);
  void Close();

  // --- capture start (runs the capture graphs of an opened card) ---
  int StartCapture(int instanceIndex);

  bool HidDeviceOpen() const { return hidDevice_ != nullptr; }
  Platform& platform() const { return platform_; }

  // Object state, as the flat API and the front ends read it.
  std::int32_t state = 0;  // 1 once the flat API created the object
  std::int32_t vendorId = -1;
  std::int32_t productId = -1;
  std::uint32_t currentHidTag = 0;
  std::string deviceName;
  std::uint8_t colorAttributes[5] = {};

 private:
  int ReopenHidLocked();
  void ResetHidState(int vendor, int product);
  void AddHidInterface(const HidInterfaceInfo& info);
  int GetHidString(bool product, std::string& text);

  Platform& platform_;
  std::vector<std::string> hidPaths_;
  std::vector<std::uint32_t> hidTags_;
  std::map<std::uint32_t, std::uint32_t> hidTagByProductId_;
  std::unique_ptr<HidDevice> hidDevice_;
  // Held for each transfer (request and reply), and wherever the HID handle is replaced, so no
  // thread ever uses a handle another thread is closing.
  std::mutex bridgeLock_;
};

}  // namespace torvel
