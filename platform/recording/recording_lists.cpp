// SPDX-License-Identifier: LGPL-2.1-or-later
// The device database and the media devices, recorded: every list the host asked for, as answered.
#include "platform/recording/recording_decorators.h"

namespace torvel::recording {
namespace {

using json = nlohmann::ordered_json;

// A missing value becomes JSON null while an empty string stays an empty string, so the recording
// keeps the two apart.
json Optional(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Each call asks the wrapped database first, notes a JSON copy of the answer, then returns the
// answer itself, so callers get the same entries in the same order as without the recording.
class RecordingDatabase : public DeviceDatabase {
 public:
  RecordingDatabase(std::unique_ptr<DeviceDatabase> wrapped, std::shared_ptr<Recorder> recorder)
      : wrapped_(std::move(wrapped)), recorder_(std::move(recorder)) {}

  std::vector<PresentDevice> PresentDevices() override {
    std::vector<PresentDevice> devices = wrapped_->PresentDevices();
    // Starts as an explicit array: a default-made json is null, so an empty answer would otherwise
    // be recorded as null instead of [].
    json list = json::array();
    for (const PresentDevice& device : devices) {
      // Braces holding only pairs that begin with a string make a JSON object, so each device
      // becomes one object with named fields.
      list.push_back({{"class", Optional(device.className)},
                      {"description", Optional(device.classDescription)},
                      {"instance", Optional(device.instanceId)},
                      {"path", device.interfacePath}});
    }
    recorder_->Note("present-devices", {{"found", std::move(list)}});
    return devices;
  }

  std::vector<UsbDeviceInterface> UsbDeviceInterfaces() override {
    std::vector<UsbDeviceInterface> interfaces = wrapped_->UsbDeviceInterfaces();
    json list = json::array();
    for (const UsbDeviceInterface& entry : interfaces) {
      list.push_back({{"path", entry.path}, {"instance", entry.instanceId}});
    }
    recorder_->Note("usb-interfaces", {{"found", std::move(list)}});
    return interfaces;
  }

 private:
  std::unique_ptr<DeviceDatabase> wrapped_;
  std::shared_ptr<Recorder> recorder_;
};

class RecordingMedia : public MediaDevices {
 public:
  RecordingMedia(std::unique_ptr<MediaDevices> wrapped, std::shared_ptr<Recorder> recorder)
      : wrapped_(std::move(wrapped)), recorder_(std::move(recorder)) {}

  // One note for each call, so a category listed twice is recorded twice, even when nothing
  // changed in between.
  std::vector<MediaDevice> List(MediaCategory category) override {
    std::vector<MediaDevice> devices = wrapped_->List(category);
    json list = json::array();
    for (const MediaDevice& device : devices) {
      list.push_back({{"name", device.friendlyName}, {"path", device.path}, {"usb", device.usbDevice}});
    }
    // Any category other than Video is written as "audio".
    recorder_->Note("media-list",
                    {{"category", category == MediaCategory::Video ? "video" : "audio"}, {"found", std::move(list)}});
    return devices;
  }

  GstElement* CreateSource(const MediaDevice& device) override {
    GstElement* source = wrapped_->CreateSource(device);
    // Only whether a source came back is noted, since a pointer means nothing in a recording. The
    // element itself goes to the caller with no reference taken or dropped here, and a null is
    // recorded as ok = false and passed on.
    recorder_->Note("media-source", {{"name", device.friendlyName}, {"path", device.path}, {"ok", source != nullptr}});
    return source;
  }

  std::string UsbDeviceOf(const std::string& path) override {
    std::string usb = wrapped_->UsbDeviceOf(path);
    // Noted whatever the answer is, so an empty result leaves its trace too.
    recorder_->Note("media-usb-device", {{"path", path}, {"usb", usb}});
    return usb;
  }

 private:
  std::unique_ptr<MediaDevices> wrapped_;
  std::shared_ptr<Recorder> recorder_;
};

}  // namespace

std::unique_ptr<DeviceDatabase> RecordingDeviceDatabase(std::unique_ptr<DeviceDatabase> wrapped,
                                                        std::shared_ptr<Recorder> recorder) {
  return std::make_unique<RecordingDatabase>(std::move(wrapped), std::move(recorder));
}

std::unique_ptr<MediaDevices> RecordingMediaDevices(std::unique_ptr<MediaDevices> wrapped,
                                                    std::shared_ptr<Recorder> recorder) {
  return std::make_unique<RecordingMedia>(std::move(wrapped), std::move(recorder));
}

}  // namespace torvel::recording
