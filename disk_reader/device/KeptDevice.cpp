#include "disk_reader/device/KeptDevice.h"

#include <new>

#include "disk_reader/device/DrivePath.h"

namespace trevask {

std::shared_ptr<const RawDevice> KeptDevice::OpenFresh() const {
  try {
    std::string device_path;
    if (!ResolveDevicePath(path_.c_str(), &device_path)) return nullptr;
    auto device = std::make_shared<RawDevice>();
    if (!device->Open(device_path, RawDevice::Access::kReadOnly)) return nullptr;
    return device;
  } catch (const std::bad_alloc&) {
    return nullptr;  // the read fails like an unreadable device
  }
}

bool KeptDevice::ReadAt(void* dst, size_t len, int64_t offset) {
  if (!dst || offset < 0) return false;
  std::shared_ptr<const RawDevice> device;
  {
    std::lock_guard<std::mutex> hold(lock_);
    device = device_;
  }
  if (device && device->ReadAt(dst, len, offset) == int64_t(len)) return true;
  // First use, or the kept device failed: once more on the path opened afresh.
  std::shared_ptr<const RawDevice> fresh = OpenFresh();
  if (!fresh || fresh->ReadAt(dst, len, offset) != int64_t(len)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  device_ = std::move(fresh);
  return true;
}

bool KeptDevice::IsOpen() const {
  std::lock_guard<std::mutex> hold(lock_);
  return device_ != nullptr;
}

}  // namespace trevask
