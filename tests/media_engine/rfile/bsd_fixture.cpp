/*
 * Produces BSD recordings for reader tests in two ways: through the jy_wqk writer library,
 * optionally copying the file while it is still open, or laid out byte by byte by LayBsdFile as a
 * closed or unfinished file. Payload builders make GPS, G-sensor and alarm packets, and
 * DeliveredTo computes what a reader is expected to hand back for one channel, rewriting those
 * payloads into record form. MakeSyntheticBsd builds a four-channel recording mixing all packet
 * kinds, and FileHash compares outputs.
 */
#include "tests/media_engine/rfile/bsd_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media_engine/RFile/BSD/jy_wqk_file.h"
#include "tests/support/test_support.h"

namespace bsdtest {
namespace {

// Little-endian writes into an already-sized buffer; nothing is bounds-checked or grown.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void PutText(std::vector<uint8_t>& b, size_t at, const char* text) {
  std::memcpy(b.data() + at, text, std::strlen(text));
}

// Four-byte packet tags by type; type 2 and every unknown type share the last tag.
const char* TagText(int32_t type) {
  switch (type) {
    case 0: return "i..i";
    case 1: return "p..p";
    case 3: return "b..b";
    case 4: return "l..l";
    default: return "a..a";
  }
}

// The info struct is zeroed first, and at most 32 channel numbers are copied, each into the first
// byte of its row.
jy_wqk_file_info_t InfoOf(const BsdRecording& rec) {
  jy_wqk_file_info_t info;
  std::memset(&info, 0, sizeof info);
  info.record_type = rec.record_type;
  info.vchn_mask = rec.vchn_mask;
  info.fix_file_flag = rec.fix_file_flag;
  info.chn_arr_len = static_cast<int32_t>(rec.channels.size());
  for (size_t i = 0; i < rec.channels.size() && i < 32; ++i) info.chn_arr[i][0] = rec.channels[i];
  info.total_size = rec.total_size;
  return info;
}

// Stops at the first frame the writer rejects.
bool WritePackets(jy_wqk_write_hand_t* h, const BsdRecording& rec) {
  for (const BsdPacket& p : rec.packets)
    if (jy_wqk_write_frame(h, p.chn, p.type, static_cast<int32_t>(p.payload.size()), p.pts, p.payload.data()) != 0)
      return false;
  return true;
}

}  // namespace

bool WriteBsdFile(const std::string& path, const BsdRecording& rec) {
  const jy_wqk_file_info_t info = InfoOf(rec);
  jy_wqk_write_hand_t* h = nullptr;
  if (jy_wqk_write_open(&h, path.c_str(), &info) != 0) return false;
  const bool ok = WritePackets(h, rec);
  // The handle is closed even after a failed write, since the close call is evaluated before ok.
  return jy_wqk_write_close(h) >= 0 && ok;
}

bool WriteBsdCopyWhileWriting(const std::string& path, const std::string& copy, const BsdRecording& rec) {
  const jy_wqk_file_info_t info = InfoOf(rec);
  jy_wqk_write_hand_t* h = nullptr;
  if (jy_wqk_write_open(&h, path.c_str(), &info) != 0) return false;
  // The flush must succeed before the copy, so the copy holds the written packets while the
  // original is still open and unfinished.
  bool ok = WritePackets(h, rec) && jy_wqk_write_flush(h) == 0;
  ok = ok && qortest::WriteFileBytes(copy, qortest::ReadFileBytes(path));
  return jy_wqk_write_close(h) >= 0 && ok;
}

std::vector<uint8_t> LayBsdFile(const BsdRecording& rec, bool closed, uint32_t open_time, uint32_t close_time) {
  int64_t data_bytes = 0;
  for (const BsdPacket& p : rec.packets) data_bytes += 28 + static_cast<int64_t>(p.payload.size());
  // Each packet takes a 28-byte header plus its payload, starting at kDataAt.
  std::vector<uint8_t> f(static_cast<size_t>(kDataAt + data_bytes), 0);

  // Packets, and the index of key frames and alarms.
  std::vector<size_t> indexed;
  int64_t at = kDataAt;
  int64_t first_pts = 0, last_pts = 0;
  uint64_t channels = 0;
  uint32_t streams = 0;
  int32_t record_type = rec.record_type;
  for (size_t k = 0; k < rec.packets.size(); ++k) {
    const BsdPacket& p = rec.packets[k];
    const size_t h = static_cast<size_t>(at);
    // Packet header: tag, fix flag at 4, type at 8, channel at 9, 64-bit pts at 12, payload size
    // at 20, and the packet's own file offset at 24.
    PutText(f, h, TagText(p.type));
    Put32(f, h + 4, rec.fix_file_flag);
    f[h + 8] = static_cast<uint8_t>(p.type);
    f[h + 9] = p.chn;
    Put64(f, h + 12, static_cast<uint64_t>(p.pts));
    Put32(f, h + 20, static_cast<uint32_t>(p.payload.size()));
    Put32(f, h + 24, static_cast<uint32_t>(at));
    std::copy(p.payload.begin(), p.payload.end(), f.begin() + static_cast<long>(h + 28));
    // Types 0 and 4 are copied into the index; type 0 also feeds the channel and stream masks.
    if (p.type == 0 || p.type == 4) indexed.push_back(h);
    if (p.type == 0) {
      // Channel 18 sets bit 18; channel 31 sets every bit from 31 upward; the stream bit comes
      // from channel bits 4 and 5, so channel 0x12 sets stream bit 1.
      channels |= (p.chn & 31) == 31 ? 0xFFFFFFFF80000000ull : (1ull << (p.chn & 31));
      streams |= 1u << ((p.chn >> 4) & 3);
    }
    // An alarm packet turns record type 0 into 1, only in a closed file's header.
    if (p.type == 4 && record_type == 0) record_type = 1;
    if (k == 0) first_pts = last_pts = p.pts;
    last_pts = std::max(last_pts, p.pts);
    at += 28 + static_cast<int64_t>(p.payload.size());
  }

  PutText(f, 0, "wqk_v20160101_00");
  PutText(f, 16, "head");
  Put32(f, 20, 2048);
  const size_t head = static_cast<size_t>(kHeadAt);
  // A closed file stores values found in the packets, falling back to the recording's when a mask
  // stayed empty; an unfinished one stores the recording's type and mask, and stream mask 0.
  Put32(f, head + 4, static_cast<uint32_t>(closed ? record_type : rec.record_type));
  Put32(f, head + 8, closed && streams ? streams : 0);
  Put64(f, head + 12, closed && channels ? channels : rec.vchn_mask);
  Put32(f, head + 28, rec.fix_file_flag);
  Put32(f, head + 128, static_cast<uint32_t>(rec.channels.size()));
  for (size_t i = 0; i < rec.channels.size(); ++i) f[head + 132 + 32 * i] = rec.channels[i];
  Put32(f, head + 1156, open_time);
  Put32(f, head + 1184, rec.total_size);
  PutText(f, static_cast<size_t>(kIndexTagAt), "idx1");
  // An unfinished file stops here: no close time, pts range, end offset, index entries, or "zero"
  // and "data" chunk headers.
  if (!closed) return f;

  Put32(f, head + 1160, close_time);
  Put64(f, head + 1164, static_cast<uint64_t>(first_pts));
  Put64(f, head + 1172, static_cast<uint64_t>(last_pts));
  // The offset just past the last packet.
  Put32(f, head + 1180, static_cast<uint32_t>(at));
  Put32(f, static_cast<size_t>(kIndexTagAt + 4), static_cast<uint32_t>(28 * indexed.size()));
  size_t e = static_cast<size_t>(kIndexAt);
  for (size_t h : indexed) {
    // Each index entry is a copy of the packet's 28-byte header, in packet order.
    std::copy(f.begin() + static_cast<long>(h), f.begin() + static_cast<long>(h + 28), f.begin() + static_cast<long>(e));
    e += 28;
  }
  PutText(f, e, "zero");
  Put32(f, e + 4, static_cast<uint32_t>(5242864 - e));
  PutText(f, static_cast<size_t>(kDataTagAt), "data");
  Put32(f, static_cast<size_t>(kDataTagAt + 4), static_cast<uint32_t>(data_bytes));
  return f;
}

// Sums header plus payload of the packets before k; a k past the end gives the end of the data.
int64_t PacketOffset(const BsdRecording& rec, size_t k) {
  int64_t at = kDataAt;
  for (size_t i = 0; i < k && i < rec.packets.size(); ++i) at += 28 + static_cast<int64_t>(rec.packets[i].payload.size());
  return at;
}

// 44 bytes: the leading 1 and 40 are what DeliveredPayload uses to recognise GPS, and number lands
// at 12.
std::vector<uint8_t> GpsPayload(int32_t number, char status) {
  std::vector<uint8_t> p(44, 0);
  Put16(p, 0, 1);
  Put16(p, 2, 40);
  p[4] = static_cast<uint8_t>(status);
  p[5] = 0;
  Put16(p, 6, 6050);  // 60.50 km/h
  p[8] = 52;          // 52 degrees 31 minutes north
  p[9] = 31;
  p[10] = 13;  // 13 degrees 24 minutes east
  p[11] = 24;
  Put32(p, 12, static_cast<uint32_t>(number));
  Put32(p, 16, 123456789);
  Put16(p, 20, 9000);
  p[22] = 'N';
  p[23] = 'E';
  // The recorder's own bytes after the fix.
  for (size_t i = 24; i < p.size(); ++i) p[i] = static_cast<uint8_t>(0xC0 + i);
  return p;
}

std::vector<uint8_t> GSensorPayload(int16_t x, int16_t y, int16_t z, size_t total) {
  // Never shorter than 10 bytes; bytes past the 10 written below stay 0x5A, and DeliveredPayload
  // carries them past its 16-byte record.
  std::vector<uint8_t> p(std::max<size_t>(total, 10), 0x5A);
  Put16(p, 0, 2);
  Put16(p, 2, 6);
  Put16(p, 4, static_cast<uint16_t>(x));
  Put16(p, 6, static_cast<uint16_t>(y));
  Put16(p, 8, static_cast<uint16_t>(z));
  return p;
}

// Flags, code and state as three 32-bit words.
std::vector<uint8_t> AlarmPayload(uint32_t flags, int32_t code, int32_t state) {
  std::vector<uint8_t> p(12, 0);
  Put32(p, 0, flags);
  Put32(p, 4, static_cast<uint32_t>(code));
  Put32(p, 8, static_cast<uint32_t>(state));
  return p;
}

std::vector<uint8_t> GpsRecordOf(const std::vector<uint8_t>& gps) {
  // Keeps all 44 bytes of the fix, replacing only the first and the reserved word.
  std::vector<uint8_t> r = gps;
  Put32(r, 0, 0x40008);  // flags: GPS block; header length 4
  Put32(r, 24, 0);       // the fix's reserved word
  return r;
}

std::vector<uint8_t> GSensorRecordOf(int16_t x, int16_t y, int16_t z) {
  // 16 bytes: flags word, the three axes, 64 at 10, zeros after.
  std::vector<uint8_t> r(16, 0);
  Put32(r, 0, 0x40002);
  Put16(r, 4, static_cast<uint16_t>(x));
  Put16(r, 6, static_cast<uint16_t>(y));
  Put16(r, 8, static_cast<uint16_t>(z));
  Put16(r, 10, 64);
  return r;
}

std::vector<uint8_t> AlarmRecordOf(int32_t type, int32_t state) {
  // 148 bytes with the event type at 8 and state at 12; everything else stays zero.
  std::vector<uint8_t> r(148, 0);
  Put32(r, 0, 0x40010);
  Put32(r, 8, static_cast<uint32_t>(type));
  Put32(r, 12, static_cast<uint32_t>(state));
  return r;
}

// Expected reader output for one packet: alarms with flag bit 0x1000 or 0x1 become alarm records,
// type-3 GPS and G-sensor payloads become records, other type-3 payloads are padded to 16 bytes,
// and all else passes unchanged.
std::vector<uint8_t> DeliveredPayload(const BsdPacket& p) {
  const std::vector<uint8_t>& b = p.payload;
  auto u16 = [&b](size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };
  auto i32 = [&b](size_t at) {
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
  };
  // A record written over a longer payload leaves the payload's tail.
  auto over = [&b](std::vector<uint8_t> record) {
    if (b.size() > record.size()) record.insert(record.end(), b.begin() + static_cast<long>(record.size()), b.end());
    return record;
  };
  if (p.type == 4 && b.size() >= 12 && (i32(0) & 0x1001)) {
    // Alarm codes of the container and the event types they stand for.
    static const int32_t kTypes[13] = {0, 16, 0, 0, 0, 0, 0, 22, 23, 24, 25, 26, 27};
    const int32_t code = i32(4);
    // AlarmPayload(0x1000, 8, s) maps code 8 to event 23 and gives AlarmRecordOf(23, s);
    // out-of-range codes give 0, and a 12-byte payload adds no tail.
    return over(AlarmRecordOf(code >= 0 && code < 13 ? kTypes[code] : 0, i32(8)));
  }
  if (p.type != 3) return b;
  // GPS keeps its length, so no tail is appended.
  if (b.size() >= 44 && u16(0) == 1 && u16(2) == 40) return GpsRecordOf(b);
  std::vector<uint8_t> padded = b;
  if (padded.size() < 16) padded.resize(16, 0);
  if (b.size() >= 10 && u16(0) == 2 && u16(2) == 6)
    return over(GSensorRecordOf(static_cast<int16_t>(u16(4)), static_cast<int16_t>(u16(6)), static_cast<int16_t>(u16(8))));
  return padded;
}

// Types above 4 are dropped; channel 0 also receives every alarm whatever its channel, so an alarm
// on channel 3 appears for channels 0 and 3.
std::vector<BsdPacket> DeliveredTo(const BsdRecording& rec, int32_t channel) {
  std::vector<BsdPacket> out;
  for (const BsdPacket& p : rec.packets) {
    if (p.type > 4) continue;
    if (p.chn != channel && !(channel == 0 && p.type == 4)) continue;
    BsdPacket d = p;
    d.payload = DeliveredPayload(p);
    out.push_back(d);
  }
  return out;
}

// Four channels over three groups of five steps 40 ms apart, step 0 of each group type 0 and the
// rest type 1: 60 pictures plus four side packets per group, 72 in all.
BsdRecording MakeSyntheticBsd() {
  BsdRecording rec;
  rec.vchn_mask = 0xF;
  rec.channels = {0, 1, 2, 3};
  for (int group = 0; group < 3; ++group) {
    for (int i = 0; i < 5; ++i) {
      const int64_t t = kPts0 + (group * 5 + i) * 40000;
      for (uint8_t c = 0; c < 4; ++c) {
        // Channel c is 10 ms later and c bytes longer: group 1, step 2, channel 3 is at kPts0 +
        // 310,000 with 89 bytes of 0x32.
        std::vector<uint8_t> picture(static_cast<size_t>(60 + 13 * i + c), static_cast<uint8_t>(0x10 * c + i));
        rec.packets.push_back(BsdPacket{c, i == 0 ? 0 : 1, t + 10000 * c, picture});
      }
      if (i == 2) {
        // The side packets sit 1 to 4 us after the step time, ahead of the channel 1 picture at
        // +10,000.
        rec.packets.push_back(BsdPacket{0, 2, t + 1, std::vector<uint8_t>(160, static_cast<uint8_t>(0xA0 + group))});
        rec.packets.push_back(BsdPacket{1, 3, t + 2, GpsPayload(group)});
        rec.packets.push_back(BsdPacket{2, 3, t + 3, GSensorPayload(static_cast<int16_t>(100 + group), -200, 981)});
        rec.packets.push_back(BsdPacket{3, 4, t + 4, AlarmPayload(0x1000, 8, group % 2)});
      }
    }
  }
  return rec;
}

// 64-bit FNV-1a over the file's bytes; 0 when the file cannot be opened.
uint64_t FileHash(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  uint64_t h = 1469598103934665603ull;
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    for (size_t i = 0; i < n; ++i) h = (h ^ buf[i]) * 1099511628211ull;
  std::fclose(f);
  return h;
}

}  // namespace bsdtest
