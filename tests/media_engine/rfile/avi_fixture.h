// AVI files for the reader's tests: the conversion's layout written byte by byte (a
// 2,048-byte header, "00db" picture chunks and "01wb" PCM chunks, an "idx1" index when the
// file was closed, the provisional header when it was not) with an optional recorder chunk
// of IO names in the header list, and ffmpeg-made files from the media fixtures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace avitest {

struct AviChunk {
  bool video = true;
  bool key = false;
  std::vector<uint8_t> bytes;
};

struct AviSpec {
  std::string fourcc = "h264";
  int32_t width = 352, height = 288;
  bool closed = true;
  // A recorder chunk in the header list: the value at 'avih' offset 44 and the eight IO
  // names it carries (none when empty).
  uint32_t names_marker = 0;
  std::vector<std::string> io_names;
  std::vector<AviChunk> chunks;
};

std::vector<uint8_t> BuildAvi(const AviSpec& spec);

// The pictures of a fixture stream at 25 per second with 16-bit PCM after each (640 bytes,
// 40 ms at 8,000 Hz).
AviSpec FixtureAvi(const char* stream = "h264_352x288.264", bool hevc = false);

// Runs ffmpeg with the arguments (output last) in the fixture folder; false on failure.
bool Ffmpeg(const std::string& args);

struct ProbePacket {
  int32_t stream;
  int64_t pts_us;  // from pts, else dts; PCM as the byte position over its true byte rate
  int32_t size;
  int64_t pos;  // of the data in the file; -1 when ffprobe does not say
  bool key;
};
// The packets ffprobe lists, in file order, with times in microseconds.
std::vector<ProbePacket> ProbePackets(const std::string& path);
// A value of ffprobe's format or stream section ("format=duration").
std::string ProbeValue(const std::string& path, const std::string& entry);

}  // namespace avitest
