// Drive naming. The recorder tools name drives "\\.\PhysicalDrive<N>". Drive N is the N-th
// entry (from 0) of the colon-separated list in TREVASK_DISKS when that variable is set, and
// otherwise the N-th whole disk of the machine (/sys/block in name order, loop and RAM
// disks left out). Any other text is a file or device path and names itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace trevask {

// Room for a drive text or path, its terminating NUL included. A longer path is refused
// rather than cut into a different path.
constexpr uint32_t kDevicePathSize = 128;

// The device path for a drive text, false when it names a drive that does not exist.
bool ResolveDevicePath(const char* text, std::string* out);
// The drive number of a "\\.\PhysicalDrive<N>" text; false for any other text.
bool ParseDriveNumber(const char* text, uint32_t* drive);
// The device paths of drives 0, 1, ... in order.
std::vector<std::string> ListDrives();
// "\\.\PhysicalDrive<N>".
std::string DriveText(uint32_t drive);

}  // namespace trevask
