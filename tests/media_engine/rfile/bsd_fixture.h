// Builds BSD ".264" recordings for tests: with the container's own writer, and laid out
// byte by byte from the format's tables without the container's code, so that writer and
// reader cannot share a layout mistake.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bsdtest {

struct BsdPacket {
  uint8_t chn = 0;   // channel byte: bits 0-3 the channel, bits 4-5 the stream
  int32_t type = 0;  // 0 key, 1 other video, 2 audio, 3 side data, 4 alarm
  int64_t pts = 0;
  std::vector<uint8_t> payload;
};

struct BsdRecording {
  uint64_t vchn_mask = 0;        // as given to the writer's open
  int32_t record_type = 0;
  uint32_t fix_file_flag = 0x5EED0013;
  uint32_t total_size = 64u << 20;
  std::vector<uint8_t> channels;  // chn_arr: one entry per channel
  std::vector<BsdPacket> packets; // in file order; the first is a key frame
};

// Writes the recording with jy_wqk_write_open / _frame / _close. False when a routine
// failed or skipped a packet.
bool WriteBsdFile(const std::string& path, const BsdRecording& rec);
// A copy of the file as it stood while being written, after jy_wqk_write_flush: the head
// says close time 0 and "idx1" is empty. The writer then closes the original at `path`.
bool WriteBsdCopyWhileWriting(const std::string& path, const std::string& copy, const BsdRecording& rec);

// The file laid out from the format's tables. Closed: all sections, masks and pts as the
// writer's close leaves them. Not closed: the head as given (close time 0, no pts, no data
// end), an empty "idx1", nothing else before the packets.
std::vector<uint8_t> LayBsdFile(const BsdRecording& rec, bool closed, uint32_t open_time, uint32_t close_time);

// File offset of packet k's header.
int64_t PacketOffset(const BsdRecording& rec, size_t k);
constexpr int64_t kHeadAt = 24;       // the head section's bytes
constexpr int64_t kIndexTagAt = 2072;
constexpr int64_t kIndexAt = 2080;
constexpr int64_t kDataTagAt = 0x4FFFF8;
constexpr int64_t kDataAt = 0x500000;
// Head field offsets (within the section).
constexpr int64_t kHeadCloseTime = 1160;
constexpr int64_t kHeadFirstPts = 1164;
constexpr int64_t kHeadLastPts = 1172;
constexpr int64_t kHeadDataEnd = 1180;
constexpr int64_t kHeadTotalSize = 1184;
constexpr int64_t kHeadFixFlag = 28;
constexpr int64_t kHeadChannelMask = 12;

// Payloads of the container.
std::vector<uint8_t> GpsPayload(int32_t number, char status = 'A');  // tag 1, 40 bytes
std::vector<uint8_t> GSensorPayload(int16_t x, int16_t y, int16_t z, size_t total = 10);  // tag 2, length 6
std::vector<uint8_t> AlarmPayload(uint32_t flags, int32_t code, int32_t state);

// The side-data records the reader builds from them, written out from the record tables.
std::vector<uint8_t> GpsRecordOf(const std::vector<uint8_t>& gps_payload);
std::vector<uint8_t> GSensorRecordOf(int16_t x, int16_t y, int16_t z);
std::vector<uint8_t> AlarmRecordOf(int32_t type, int32_t state);

// The payload the reader delivers for a packet: the built record for side data and
// alarms it can convert, side data padded with zeros to 16 bytes, the payload otherwise.
std::vector<uint8_t> DeliveredPayload(const BsdPacket& p);
// The packets the reader of `channel` delivers, in file order: its own of types 0-4 and,
// for channel 0, every channel's alarms; payloads as delivered.
std::vector<BsdPacket> DeliveredTo(const BsdRecording& rec, int32_t channel);

// Four channels, three groups of five pictures each 40 ms apart, channel c 10 ms x c
// behind channel 0; per group audio on channel 0, a GPS fix on channel 1, a G-sensor
// sample on channel 2 and an alarm of channel 3 (code 8, SIREN).
BsdRecording MakeSyntheticBsd();
constexpr int64_t kPts0 = 1700000000LL * 1000000;

// Hash of a file's bytes (FNV-1a); 0 for a missing file.
uint64_t FileHash(const std::string& path);

}  // namespace bsdtest
