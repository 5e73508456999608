// Test pictures and sound of the sample recordings: a moving picture per channel, encoded
// as H.264 with Debian's libx264 (through libavcodec) the way recorders store it, and a
// quiet hum with a short beep on every whole second as G.711 A-law.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample/AnnexB.h"

namespace qorsample {

// 25 pictures a second.
constexpr int64_t kPictureUs = 40000;
// A-law bytes of one picture's time (8,000 a second): the sound frame the recordings carry
// with each picture.
constexpr size_t kSoundBytes = size_t(kPictureUs * 8000 / 1000000);

struct PatternSpec {
  int width = 352;   // even
  int height = 288;  // even
  int pictures = 250;
  int label = 1;     // the channel number shown in the picture (0-99)
  int theme = 0;     // colours, 0 to 3
  // Sky and road carry stripes that move every picture, so each picture differs from the
  // one before nearly everywhere: a picture decoded from the wrong reference, or only in
  // part, shows plainly. The stripes do not come back to their start at the loop's end.
  bool moving_stripes = false;
};

// An H.264 stream of spec.pictures pictures, one access unit each, without B-frames, a key
// picture (with its parameter sets) every 25. Its last picture leads smoothly into its
// first, so the stream can be played in a loop. False with a reason when the encoder is
// missing or fails.
bool EncodePattern(const PatternSpec& spec, std::vector<AccessUnit>* units, std::string* error);

// G.711 A-law of one 16-bit linear sample.
uint8_t LinearToALaw(int16_t sample);

// The sample sound from start_us for length_us (microseconds of the recorder's clock), as
// 8,000 A-law bytes a second: beeps fall on whole seconds of that clock.
std::vector<uint8_t> SampleSound(int64_t start_us, int64_t length_us);

}  // namespace qorsample
