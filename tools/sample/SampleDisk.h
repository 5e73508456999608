// A small recorder disk as an image file: a master boot record whose one partition is a
// recorder partition with one recording of several channels in each block, with sound on
// channel 0 and the info frames (GPS fixes, G-sensor samples) and events a recorder logs.
// Drive N of the disk reader is the N-th entry of TREVASK_DISKS, so naming the image there
// lets the player search it as a recorder disk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample/SampleFolder.h"
#include "tools/sample/VehicleTrack.h"

namespace qorsample {

struct DiskRecordingSpec {
  int64_t start = 0;   // UNIX seconds of the first picture
  int seconds = 20;
  int channels = 4;    // 1 to 8
  DriveSpec drive;
  int64_t panic_us = -1;  // a PANIC input at this offset from the start; -1: none
};

// Where the recorder partition lies in the image.
constexpr uint64_t kSampleDiskPartOffset = 1 << 20;

// Writes the image (one block per recording, in the order given). False with a reason.
bool WriteSampleDisk(const std::string& path, const std::vector<DiskRecordingSpec>& recordings,
                     const SampleStreams& streams, std::string* error);

}  // namespace qorsample
