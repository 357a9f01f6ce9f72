// SPDX-License-Identifier: LGPL-2.1-or-later
// Loads the media module (media_module.h) with dlopen, from the build tree for programs that run
// there and from the installed library folder otherwise.
#include "platform/media_module.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "base/trace.h"

namespace torvel {
namespace {

std::atomic<void* (*)(const char*)> linkedLookup{nullptr};

[[noreturn]] void BrokenInstallation(const std::string& reason) {
  Trace("media module: %s", reason.c_str());
  std::fprintf(stderr, "media module: %s\n", reason.c_str());
  std::_Exit(127);
}

std::string RealPath(const char* path) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(path, error);
  return error ? std::string() : real.string();
}

// The file of the program or library this code was linked into. The loader names a shared library
// by its full path but the program by its argv[0], which may be relative or a bare name.
std::string OwnObjectPath() {
  Dl_info info{};
  bool named = dladdr(reinterpret_cast<void*>(&MediaModuleEntry), &info) != 0 && info.dli_fname != nullptr;
  return RealPath(named && info.dli_fname[0] == '/' ? info.dli_fname : "/proc/self/exe");
}

// Where the module is installed relative to the program (in the binary folder) or the library (in the
// library folder) that loads it, so an unpacked package finds its own module wherever it lies.
std::string InstalledModulePath(const std::filesystem::path& own) {
  const std::filesystem::path module = std::filesystem::path(TORVEL_INSTALL_LIBDIR) / "uvc-torvel/libtorvel-media.so";
  std::string folder = own.parent_path().string();
  for (std::string_view relative : {TORVEL_INSTALL_BINDIR, TORVEL_INSTALL_LIBDIR}) {
    std::string suffix = "/" + std::string(relative);
    if (folder.ends_with(suffix)) return (folder.substr(0, folder.size() - suffix.size()) / module).string();
  }
  return (std::filesystem::path(TORVEL_INSTALL_PREFIX) / module).string();
}

std::string ModulePath() {
  std::string own = OwnObjectPath();
  std::string buildRoot = RealPath(TORVEL_BUILD_ROOT);
  if (!buildRoot.empty() && own.starts_with(buildRoot + "/")) return TORVEL_MEDIA_MODULE_BUILD;
  return InstalledModulePath(own);
}

void* LoadModule() {
  static std::once_flag once;
  static void* module = nullptr;
  std::call_once(once, [] {
    std::string path = ModulePath();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) BrokenInstallation("cannot load " + path + ": " + dlerror());
    auto attach = reinterpret_cast<void (*)(void (*)(std::string_view))>(dlsym(handle, "torvel_media_attach"));
    if (attach == nullptr) BrokenInstallation(path + " is not the media module: " + dlerror());
    attach(&WriteTraceLine);
    module = handle;
  });
  return module;
}

// Makes its backend on the first call, then forwards every call to it.
class FirstUseMediaDevices : public MediaDevices {
 public:
  explicit FirstUseMediaDevices(std::function<MediaDevices*()> make) : make_(std::move(make)) {}

  std::vector<MediaDevice> List(MediaCategory category) override { return Backend().List(category); }
  GstElement* CreateSource(const MediaDevice& device) override { return Backend().CreateSource(device); }
  std::string UsbDeviceOf(const std::string& path) override { return Backend().UsbDeviceOf(path); }

 private:
  MediaDevices& Backend() {
    std::call_once(made_, [this] { backend_.reset(make_()); });
    return *backend_;
  }

  std::function<MediaDevices*()> make_;
  std::once_flag made_;
  std::unique_ptr<MediaDevices> backend_;
};

}  // namespace

void* MediaModuleEntry(const char* name) {
  if (auto lookup = linkedLookup.load()) {
    if (void* entry = lookup(name)) return entry;
    BrokenInstallation(std::string("no linked entry ") + name);
  }
  void* entry = dlsym(LoadModule(), name);
  if (entry == nullptr) BrokenInstallation(std::string("no entry ") + name + ": " + dlerror());
  return entry;
}

void UseLinkedMediaEntries(void* (*lookup)(const char* name)) { linkedLookup.store(lookup); }

std::unique_ptr<MediaDevices> LoadedOnFirstUse(std::function<MediaDevices*()> make) {
  return std::make_unique<FirstUseMediaDevices>(std::move(make));
}

bool MediaElementAvailable(const std::string& factory) {
  return MediaModuleFunction<bool(const std::string&)>("torvel_media_element_available")(factory);
}

}  // namespace torvel
