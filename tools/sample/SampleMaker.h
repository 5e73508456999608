// The sample a newcomer opens first: a folder of QOR recordings over two days and a small
// recorder disk image, written in a second or two.
//
//   <folder>/recordings/       five recordings of four channels, 30 s each: 14 May 2024
//                              08:10:00 and 08:10:30 (one drive), 17:45:00 (an alarm
//                              recording: a collision at 18 s, with braking); 15 May 2024
//                              09:20:00 and 09:20:30 (one drive)
//   <folder>/recorder-disk.img a recorder disk with three recordings of four channels,
//                              20 s each: 14 May 2024 12:00:00 and 12:30:00 (a PANIC input
//                              at 8 s), 15 May 2024 15:00:00 (UTC)
//
// Every recording has moving test pictures (channels 1 and 2 640x360, 3 and 4 352x288,
// 25 a second, the channel's number in the picture), G.711 A-law sound on channel 1 and
// side data: a GPS track that moves along streets near the map's default centre, the
// speed, the G-sensor's axes five times a second.
#pragma once
#include <string>
#include <vector>

#include "tools/sample/SampleFolder.h"

namespace qorsample {

extern const char* const kSampleRecordingsFolder;  // "recordings"
extern const char* const kSampleDiskImage;         // "recorder-disk.img"

// The four channels' streams of the sample; false with a reason when the encoder fails.
bool MakeSampleStreams(SampleStreams* streams, std::string* error);

// Writes the sample into `folder`, which must exist and be empty. `written` gets the paths
// of the files made. False with a reason.
bool MakeSample(const std::string& folder, std::vector<std::string>* written, std::string* error);

}  // namespace qorsample
