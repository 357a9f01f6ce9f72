// SPDX-License-Identifier: LGPL-2.1-or-later
// The umockdev test bed behind EmulatedDevices, and the two request handlers its nodes use: hidraw
// report requests and usbdevfs control URBs, each answered as the kernel driver would answer them.
#include "platform/testing/emulated_devices.h"

#include <linux/hidraw.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace torvel::testing {
namespace {

std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

std::string Take(gchar* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

// A vendor-defined top-level collection: enough for hidapi to read a usage page.
const std::uint8_t kReportDescriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};

// Device descriptor, then one configuration with one vendor interface (total 0x12 bytes), as the
// sysfs "descriptors" attribute holds them.
std::vector<std::uint8_t> UsbDescriptors(std::uint16_t vendorId, std::uint16_t productId) {
  auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  return {0x12, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x09, lo(vendorId), hi(vendorId), lo(productId), hi(productId),
          0x00, 0x01, 0x01, 0x02, 0x03, 0x01, 0x09, 0x02, 0x12,         0x00,         0x01,          0x01,
          0x00, 0x80, 0x32, 0x09, 0x04, 0x00, 0x00, 0x00, 0xFF,         0x00,         0x00,          0x00};
}

// Completes a request the device does not know, as a driver without that request does.
gboolean Unknown(UMockdevIoctlClient* client) {
  umockdev_ioctl_client_complete(client, -1, ENOTTY);
  return TRUE;
}

// A hidraw node's driver side. The report requests carry their length in the request code.
struct HidHandler {
  HidEndpointCallbacks endpoint;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    return static_cast<HidHandler*>(data)->Handle(client);
  }

  gboolean Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    if (request == HIDIOCGRDESCSIZE) {
      g_autoptr(UMockdevIoctlData) size = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr);
      int value = sizeof kReportDescriptor;
      std::memcpy(size->data, &value, sizeof value);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    if (request == HIDIOCGRAWINFO) {
      g_autoptr(UMockdevIoctlData) info = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_devinfo), nullptr);
      hidraw_devinfo value{3 /* BUS_USB */, static_cast<__s16>(vendorId), static_cast<__s16>(productId)};
      std::memcpy(info->data, &value, sizeof value);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    if (_IOC_TYPE(request) != 'H' || _IOC_DIR(request) != (_IOC_READ | _IOC_WRITE) || _IOC_SIZE(request) == 0) {
      return Unknown(client);
    }
    const unsigned size = _IOC_SIZE(request);
    const unsigned number = _IOC_NR(request);
    g_autoptr(UMockdevIoctlData) buffer = umockdev_ioctl_data_resolve(arg, 0, size, nullptr);
    std::span<std::uint8_t> bytes(buffer->data, size);
    bool accepted = false;
    if (number == _IOC_NR(HIDIOCSOUTPUT(0)) && endpoint.output) {
      accepted = endpoint.output(bytes);
    } else if (number == _IOC_NR(HIDIOCGINPUT(0)) && endpoint.input) {
      // For a report id other than 0, usbhid hands the user's whole buffer to the GET_REPORT control
      // request, so it comes back holding exactly the bytes the device sent, from byte 0 on (a device
      // that puts its report id first in the reply leaves it there; one that does not, does not).
      // The id in buffer[0] is only the request's wValue. The handler fills the buffer the same way:
      // the card's reply bytes as they would arrive, and the length received as the result.
      accepted = endpoint.input(bytes);
    } else if (number == _IOC_NR(HIDIOCSFEATURE(0)) && endpoint.feature) {
      accepted = endpoint.feature(bytes);
    } else {
      return Unknown(client);
    }
    umockdev_ioctl_client_complete(client, accepted ? static_cast<glong>(size) : -1, accepted ? 0 : EPIPE);
    return TRUE;
  }
};

// A usbdevfs node's driver side, for the synchronous control transfers libusb makes: it submits a
// control URB (8 setup bytes, then the data stage), then reaps it. The transfer happens at submit;
// the finished URB waits for the reap.
struct UsbHandler {
  ControlCallback control;
  std::mutex mutex;
  std::deque<UMockdevIoctlData*> finished;  // owned references

  ~UsbHandler() {
    for (UMockdevIoctlData* urb : finished) g_object_unref(urb);
  }

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    return static_cast<UsbHandler*>(data)->Handle(client);
  }

  gboolean Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        g_autoptr(UMockdevIoctlData) caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
        guint32 value = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(caps->data, &value, sizeof value);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
      }
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE:
      case USBDEVFS_CLEAR_HALT:
      case USBDEVFS_RESET: umockdev_ioctl_client_complete(client, 0, 0); return TRUE;
      case USBDEVFS_SUBMITURB: return Submit(client, arg);
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY: return Reap(client, arg);
      default: return Unknown(client);
    }
  }

  gboolean Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8 || !control) {
      g_object_unref(urbData);
      umockdev_ioctl_client_complete(client, -1, EINVAL);
      return TRUE;
    }
    g_autoptr(UMockdevIoctlData) buffer = umockdev_ioctl_data_resolve(urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                                      static_cast<gsize>(urb->buffer_length), nullptr);
    const std::uint8_t* setup = buffer->data;
    ControlSetup packet{setup[0], setup[1], static_cast<std::uint16_t>(setup[2] | setup[3] << 8),
                        static_cast<std::uint16_t>(setup[4] | setup[5] << 8)};
    std::size_t length = static_cast<std::size_t>(setup[6] | setup[7] << 8);
    length = std::min(length, static_cast<std::size_t>(urb->buffer_length - 8));
    int done = control(packet, std::span<std::uint8_t>(buffer->data + 8, length));
    urb->actual_length = done >= 0 ? done : 0;
    urb->status = done >= 0 ? 0 : -EPIPE;
    {
      std::lock_guard lock(mutex);
      finished.push_back(urbData);
    }
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
  }

  gboolean Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* urbData = nullptr;
    {
      std::lock_guard lock(mutex);
      if (!finished.empty()) {
        urbData = finished.front();
        finished.pop_front();
      }
    }
    if (urbData == nullptr) {
      umockdev_ioctl_client_complete(client, -1, EAGAIN);
      return TRUE;
    }
    g_autoptr(UMockdevIoctlData) pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
    umockdev_ioctl_data_set_ptr(pointer, 0, urbData);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(urbData);
    return TRUE;
  }
};

using Strings = std::vector<std::string>;

}  // namespace

struct EmulatedDevices::Impl {
  UMockdevTestbed* testbed = umockdev_testbed_new();
  std::string root = Take(umockdev_testbed_get_root_dir(testbed));
  std::vector<std::unique_ptr<HidHandler>> hidHandlers;
  std::vector<std::unique_ptr<UsbHandler>> usbHandlers;
  std::vector<UMockdevIoctlBase*> bases;
  std::map<std::string, std::string> interfaces;

  ~Impl() {
    g_object_unref(testbed);  // detaches the handlers and stops the worker first
    for (UMockdevIoctlBase* base : bases) g_object_unref(base);
  }

  std::string Add(const char* subsystem, const std::string& name, const std::string& parent, const Strings& attributes,
                  const Strings& properties) {
    std::vector<gchar*> attributeList, propertyList;
    for (const std::string& text : attributes) attributeList.push_back(const_cast<gchar*>(text.c_str()));
    for (const std::string& text : properties) propertyList.push_back(const_cast<gchar*>(text.c_str()));
    attributeList.push_back(nullptr);
    propertyList.push_back(nullptr);
    return Take(umockdev_testbed_add_devicev(testbed, subsystem, name.c_str(),
                                             parent.empty() ? nullptr : parent.c_str(), attributeList.data(),
                                             propertyList.data()));
  }

  // The interface `number` of a USB device, made on first use.
  std::string Interface(const std::string& usbSyspath, int number, const char* interfaceClass) {
    std::string port = usbSyspath.substr(usbSyspath.rfind('/') + 1);
    std::string name = port + ":1." + std::to_string(number);
    std::string& syspath = interfaces[usbSyspath + "/" + name];
    if (syspath.empty()) {
      char text[4];
      std::snprintf(text, sizeof text, "%02x", number);
      syspath = Add("usb", name, usbSyspath, {"bInterfaceNumber", text, "bInterfaceClass", interfaceClass},
                    {"DEVTYPE", "usb_interface"});
    }
    return syspath;
  }

  // Requests on the node go to `handler`.
  void Attach(const std::string& devnode, GCallback handler, gpointer data) {
    UMockdevIoctlBase* base = umockdev_ioctl_base_new();
    g_signal_connect(base, "handle-ioctl", handler, data);
    bases.push_back(base);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, devnode.c_str(), base, &error)) {
      std::fprintf(stderr, "attach_ioctl %s: %s\n", devnode.c_str(), error != nullptr ? error->message : "?");
      g_clear_error(&error);
    }
    MakeNode(devnode);
  }

  // umockdev records a node's numbers under dev/.node/ but makes no file at its path; stat and open
  // need one there.
  void MakeNode(const std::string& devnode) {
    std::filesystem::path file = root + devnode;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    if (!std::filesystem::exists(file, ignored)) std::ofstream(file).flush();
  }
};

EmulatedDevices::EmulatedDevices() : impl_(std::make_unique<Impl>()) {}
EmulatedDevices::~EmulatedDevices() = default;

// umockdev_in_mock_environment() does not recognise the bare library name umockdev-wrapper puts
// in LD_PRELOAD, so we look for the preload ourselves.
bool EmulatedDevices::Available() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "libumockdev-preload.so") != nullptr;
}

std::string EmulatedDevices::AddUsbDevice(const EmulatedUsbDevice& device, ControlCallback control) {
  char devnode[32];
  std::snprintf(devnode, sizeof devnode, "/dev/bus/usb/001/%03d", device.deviceNumber);
  char devnum[8];
  std::snprintf(devnum, sizeof devnum, "%03d", device.deviceNumber);
  Strings attributes = {"idVendor",
                        Hex4(device.vendorId),
                        "idProduct",
                        Hex4(device.productId),
                        "bcdDevice",
                        "0100",
                        "busnum",
                        "1",
                        "devnum",
                        std::to_string(device.deviceNumber),
                        "speed",
                        "5000",
                        "bConfigurationValue",
                        "1",
                        "bNumInterfaces",
                        " 4",
                        "dev",
                        "189:" + std::to_string(device.deviceNumber - 1)};
  for (auto [name, value] :
       {std::pair{"serial", &device.serial}, {"manufacturer", &device.manufacturer}, {"product", &device.product}}) {
    if (!value->empty()) attributes.insert(attributes.end(), {name, *value});
  }
  Strings properties = {"DEVTYPE", "usb_device",
                        "DEVNAME", devnode,
                        "BUSNUM",  "001",
                        "DEVNUM",  devnum,
                        "MAJOR",   "189",
                        "MINOR",   std::to_string(device.deviceNumber - 1),
                        "PRODUCT", Hex4(device.vendorId) + "/" + Hex4(device.productId) + "/100"};
  std::string syspath = impl_->Add("usb", device.port, "", attributes, properties);
  std::vector<std::uint8_t> descriptors = UsbDescriptors(device.vendorId, device.productId);
  umockdev_testbed_set_attribute_binary(impl_->testbed, syspath.c_str(), "descriptors", descriptors.data(),
                                        static_cast<gint>(descriptors.size()));
  if (control) {
    impl_->usbHandlers.push_back(std::make_unique<UsbHandler>());
    impl_->usbHandlers.back()->control = std::move(control);
    impl_->Attach(devnode, G_CALLBACK(&UsbHandler::OnIoctl), impl_->usbHandlers.back().get());
  }
  return syspath;
}

std::string EmulatedDevices::AddHidInterface(const std::string& usbSyspath, const EmulatedUsbDevice& device,
                                             int interfaceNumber, int hidrawNumber, HidEndpointCallbacks endpoint) {
  std::string interface = impl_->Interface(usbSyspath, interfaceNumber, "03");
  char hidName[40];
  std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", device.vendorId, device.productId, hidrawNumber + 1);
  char hidId[40];
  std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", device.vendorId, device.productId);
  std::string hid =
      impl_->Add("hid", hidName, interface, {},
                 {"HID_ID", hidId, "HID_NAME", device.manufacturer + " " + device.product, "HID_UNIQ", device.serial,
                  "HID_PHYS", "usb-0000:00:14.0-" + device.port + "/input" + std::to_string(interfaceNumber)});
  umockdev_testbed_set_attribute_binary(impl_->testbed, hid.c_str(), "report_descriptor",
                                        const_cast<std::uint8_t*>(kReportDescriptor), sizeof kReportDescriptor);
  std::string node = "hidraw" + std::to_string(hidrawNumber);
  std::string devnode = "/dev/" + node;
  std::string minor = std::to_string(hidrawNumber);
  std::string hidraw =
      impl_->Add("hidraw", node, hid, {"dev", "247:" + minor}, {"DEVNAME", devnode, "MAJOR", "247", "MINOR", minor});
  // sysfs links a class device to its parent; hidapi reads <hidraw>/device/uevent when filtering by ids.
  umockdev_testbed_set_attribute_link(impl_->testbed, hidraw.c_str(), "device", "..");
  impl_->hidHandlers.push_back(std::make_unique<HidHandler>());
  HidHandler& handler = *impl_->hidHandlers.back();
  handler.endpoint = std::move(endpoint);
  handler.vendorId = device.vendorId;
  handler.productId = device.productId;
  impl_->Attach(devnode, G_CALLBACK(&HidHandler::OnIoctl), &handler);
  return devnode;
}

std::string EmulatedDevices::AddVideoNode(const std::string& usbSyspath, int interfaceNumber, int videoNumber,
                                          int index, const std::string& name) {
  std::string interface = impl_->Interface(usbSyspath, interfaceNumber, "0e");
  std::string node = "video" + std::to_string(videoNumber);
  std::string minor = std::to_string(videoNumber);
  impl_->Add("video4linux", node, interface, {"index", std::to_string(index), "name", name, "dev", "81:" + minor},
             {"DEVNAME", "/dev/" + node, "MAJOR", "81", "MINOR", minor});
  impl_->MakeNode("/dev/" + node);
  return "/dev/" + node;
}

std::string EmulatedDevices::AddSoundCard(const std::string& usbSyspath, int interfaceNumber, int cardNumber) {
  std::string interface = impl_->Interface(usbSyspath, interfaceNumber, "01");
  return impl_->Add("sound", "card" + std::to_string(cardNumber), interface, {"number", std::to_string(cardNumber)},
                    {});
}

void EmulatedDevices::SetInterfaceString(const std::string& usbSyspath, int interfaceNumber, const std::string& text) {
  std::string interface = impl_->Interface(usbSyspath, interfaceNumber, "ff");
  umockdev_testbed_set_attribute(impl_->testbed, interface.c_str(), "interface", text.c_str());
}

void EmulatedDevices::BindDriver(const std::string& usbSyspath, int interfaceNumber, const std::string& driver) {
  std::string interface = impl_->Interface(usbSyspath, interfaceNumber, "ff");
  umockdev_testbed_set_attribute_link(impl_->testbed, interface.c_str(), "driver",
                                      ("../../../bus/usb/drivers/" + driver).c_str());
}

void EmulatedDevices::HideNode(const std::string& devnode) {
  std::error_code ignored;
  std::filesystem::remove(impl_->root + devnode, ignored);
}

void EmulatedDevices::Uevent(const std::string& syspath, const std::string& action) {
  umockdev_testbed_uevent(impl_->testbed, syspath.c_str(), action.c_str());
}

void EmulatedDevices::Remove(const std::string& syspath) {
  umockdev_testbed_remove_device(impl_->testbed, syspath.c_str());
}

}  // namespace torvel::testing
