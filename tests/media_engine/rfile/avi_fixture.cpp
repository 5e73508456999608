/*
 * Builds AVI test files byte by byte and inspects finished files through the ffmpeg and ffprobe
 * command-line tools. BuildAvi writes a fixed 2,048-byte header, then appends one chunk per
 * AviChunk and either an idx1 index with final sizes and counts or provisional sizes. FixtureAvi
 * fills an AviSpec from a fixture stream plus looped PCM for BuildAvi. ProbePackets and ProbeValue
 * run ffprobe through a pipe and parse its text output, converting timestamps to microseconds.
 */
#include "tests/media_engine/rfile/avi_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "common/le_bytes.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"

namespace avitest {

namespace {

// Little-endian writes at a byte offset into an already-sized buffer; the vector is never grown,
// so callers must size it first. Tag copies exactly four bytes with no terminator.
void Put32(std::vector<uint8_t>* v, size_t at, uint32_t x) { le::Put32(v->data() + at, x); }
void Put16(std::vector<uint8_t>* v, size_t at, uint16_t x) { le::Put16(v->data() + at, x); }
void Tag(std::vector<uint8_t>* v, size_t at, const char* t) { std::memcpy(v->data() + at, t, 4); }

// Runs a shell command and returns everything it wrote to stdout; an empty string when the pipe
// cannot be opened, and the exit status is ignored.
std::string Run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace

// The header's fields sit at fixed offsets, so any field moved here has to be moved in the size
// and count patches at the end as well.
std::vector<uint8_t> BuildAvi(const AviSpec& spec) {
  std::vector<uint8_t> h(2048, 0);
  // L is where the two strl lists end: the video list runs from 88 over 8 + 116 bytes to 212, and
  // the audio list from 212 over 100 bytes to 312.
  const uint32_t tracks = 1, L = 212 + 100 * tracks;
  Tag(&h, 0, "RIFF");
  Tag(&h, 8, "AVI ");
  Tag(&h, 12, "LIST");
  Tag(&h, 20, "hdrl");
  Tag(&h, 24, "avih");
  Put32(&h, 28, 56);
  // 40,000 microseconds per frame, matching the video stream's 25,000,000 / 1,000,000 = 25 frames
  // per second below.
  Put32(&h, 32, 40000);
  Put32(&h, 56, tracks + 1);
  Put32(&h, 64, static_cast<uint32_t>(spec.width));
  Put32(&h, 68, static_cast<uint32_t>(spec.height));
  Put32(&h, 76, spec.names_marker);  // 'avih' data offset 44: its second reserved word
  Tag(&h, 88, "LIST");
  Put32(&h, 92, 116);
  Tag(&h, 96, "strl");
  Tag(&h, 100, "strh");
  Put32(&h, 104, 56);
  Tag(&h, 108, "vids");
  std::memcpy(h.data() + 112, spec.fourcc.data(), 4);
  Put32(&h, 128, 1000000);
  Put32(&h, 132, 25000000);
  Put32(&h, 148, 0xFFFFFFFFu);
  Tag(&h, 164, "strf");
  Put32(&h, 168, 40);
  Put32(&h, 172, 40);
  Put32(&h, 176, static_cast<uint32_t>(spec.width));
  Put32(&h, 180, static_cast<uint32_t>(spec.height));
  Put16(&h, 184, 1);
  Put16(&h, 186, 24);
  std::memcpy(h.data() + 188, spec.fourcc.data(), 4);
  Put32(&h, 192, static_cast<uint32_t>(spec.width * spec.height * 3));
  // The PCM track as the conversion describes it: scale 1, rate 8000, 8,000 bytes per second.
  const size_t a = 212;
  Tag(&h, a, "LIST");
  Put32(&h, a + 4, 92);
  Tag(&h, a + 8, "strl");
  Tag(&h, a + 12, "strh");
  Put32(&h, a + 16, 56);
  Tag(&h, a + 20, "auds");
  Put32(&h, a + 40, 1);
  Put32(&h, a + 44, 8000);
  Put32(&h, a + 60, 0xFFFFFFFFu);
  Put32(&h, a + 64, 1);
  Tag(&h, a + 76, "strf");
  Put32(&h, a + 80, 16);
  Put16(&h, a + 84, 1);
  Put16(&h, a + 86, 1);
  Put32(&h, a + 88, 8000);
  Put32(&h, a + 92, 8000);
  Put16(&h, a + 96, 1);
  Put16(&h, a + 98, 16);
  size_t pos = L;
  // The first strl list holds the video stream header and a 40-byte bitmap header.
  if (!spec.io_names.empty()) {
    // The recorder's own chunk: IO names 16 bytes each at 128 + 20 x i of its data.
    Tag(&h, pos, "rcdr");
    Put32(&h, pos + 4, 288);
    // At most eight names are copied, each cut to 16 bytes; shorter names end in zeros because the
    // buffer starts zeroed.
    for (size_t i = 0; i < spec.io_names.size() && i < 8; ++i)
      std::memcpy(h.data() + pos + 8 + 128 + 20 * i, spec.io_names[i].data(), std::min<size_t>(16, spec.io_names[i].size()));
    pos += 8 + 288;
  }
  // The hdrl list size counts from "hdrl" at 20 up to pos, so the JUNK filler that follows lies
  // outside that list.
  Put32(&h, 16, static_cast<uint32_t>(pos - 20));
  // JUNK pads the header so the movi list starts at 2036 and the first data chunk at 2048.
  Tag(&h, pos, "JUNK");
  Put32(&h, pos + 4, static_cast<uint32_t>(2036 - pos - 8));
  Tag(&h, 2036, "LIST");
  Tag(&h, 2044, "movi");

  std::vector<uint8_t> file = h;
  std::vector<uint8_t> index;
  uint32_t frames = 0, audio_bytes = 0;
  for (const AviChunk& c : spec.chunks) {
    // Index offsets are absolute file offsets of each chunk's header (2048 for the first), not
    // offsets relative to "movi".
    const uint32_t at = static_cast<uint32_t>(file.size());
    const size_t base = file.size();
    // Odd payloads get one zero pad byte while the size field keeps the unpadded length: a
    // 641-byte payload adds 8 + 641 + 1 = 650 bytes.
    file.resize(base + 8 + c.bytes.size() + (c.bytes.size() & 1), 0);
    std::memcpy(file.data() + base, c.video ? "00db" : "01wb", 4);
    le::Put32(file.data() + base + 4, static_cast<uint32_t>(c.bytes.size()));
    if (!c.bytes.empty()) std::memcpy(file.data() + base + 8, c.bytes.data(), c.bytes.size());
    const size_t e = index.size();
    index.resize(e + 16);
    std::memcpy(index.data() + e, c.video ? "00db" : "01wb", 4);
    // Only video chunks marked key get the 0x10 index flag; PCM entries always get 0.
    le::Put32(index.data() + e + 4, c.video && c.key ? 0x10 : 0);
    le::Put32(index.data() + e + 8, at);
    le::Put32(index.data() + e + 12, static_cast<uint32_t>(c.bytes.size()));
    if (c.video) ++frames;
    else audio_bytes += static_cast<uint32_t>(c.bytes.size());
  }
  if (spec.closed) {
    // The movi size counts from the "movi" tag at 2044 to the end of the last chunk, taken before
    // idx1 is appended.
    const uint32_t movi = static_cast<uint32_t>(file.size() - 2044);
    const size_t base = file.size();
    file.resize(base + 8);
    std::memcpy(file.data() + base, "idx1", 4);
    le::Put32(file.data() + base + 4, static_cast<uint32_t>(index.size()));
    file.insert(file.end(), index.begin(), index.end());
    le::Put32(file.data() + 4, static_cast<uint32_t>(file.size() - 8));
    le::Put32(file.data() + 2040, movi);
    le::Put32(file.data() + 44, 0x110);
    // Frame count goes to the main header and the video stream length; the audio length is in
    // bytes, matching its sample size of 1.
    le::Put32(file.data() + 48, frames);
    le::Put32(file.data() + 140, frames);
    le::Put32(file.data() + a + 52, audio_bytes);
  } else {
    // An unfinished file keeps one placeholder in both size fields, has no idx1, and leaves every
    // frame and byte count at zero.
    le::Put32(file.data() + 4, 0xFEFFF003u);
    le::Put32(file.data() + 2040, 0xFEFFF003u);
    le::Put32(file.data() + 44, 0x110);
  }
  return file;
}

AviSpec FixtureAvi(const char* stream, bool hevc) {
  AviSpec spec;
  spec.fourcc = hevc ? "hev1" : "h264";
  const std::vector<qortest::AccessUnit> units = qortest::SplitAnnexB(qortest::ReadFixture(stream), hevc);
  const std::vector<uint8_t> pcm = qortest::ReadFixture("tone.pcm_s16le");
  size_t at = 0;
  for (const qortest::AccessUnit& u : units) {
    spec.chunks.push_back(AviChunk{true, u.key, u.bytes});
    // Restarts at the beginning of the PCM fixture when fewer than 640 bytes remain, so the tone
    // loops over long streams.
    if (at + 640 > pcm.size()) at = 0;
    spec.chunks.push_back(AviChunk{false, false, std::vector<uint8_t>(pcm.begin() + static_cast<long>(at),
                                                                       pcm.begin() + static_cast<long>(at + 640))});
    at += 640;
  }
  return spec;
}

bool Ffmpeg(const std::string& args) {
  const std::string dir = qortest::FixtureDir();
  if (dir.empty()) return false;
  // The folder is single-quoted and stdin comes from /dev/null so ffmpeg cannot wait for input; -y
  // lets it overwrite the output.
  const std::string command = "cd '" + dir + "' && ffmpeg -hide_banner -loglevel error -y " + args + " </dev/null";
  return std::system(command.c_str()) == 0;
}

namespace {

// ffprobe's compact output: one section per line, "key=value" pairs split by '|'.
std::vector<std::map<std::string, std::string>> Sections(const std::string& text) {
  std::vector<std::map<std::string, std::string>> out;
  std::istringstream lines(text);
  // Lines with no key=value field are dropped, and a key repeated on one line keeps its last
  // value.
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> m;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, '|');) {
      const size_t eq = f.find('=');
      if (eq != std::string::npos) m[f.substr(0, eq)] = f.substr(eq + 1);
    }
    if (!m.empty()) out.push_back(m);
  }
  return out;
}

}  // namespace

// Runs ffprobe twice: once for per-stream time bases and PCM rates, then for the packets, which
// are matched to streams by index.
std::vector<ProbePacket> ProbePackets(const std::string& path) {
  struct Info {
    int64_t num = 1, den = 1;
    bool pcm = false;
    int64_t declared = 0, real = 0;  // bytes per second
  };
  // Indexed by the order the stream sections arrive, which is taken as the stream index.
  std::vector<Info> info;
  for (auto& s : Sections(Run("ffprobe -v error -show_entries stream=index,time_base,codec_name,sample_rate,"
                              "channels,bits_per_sample,bit_rate -of compact=p=0 '" + path + "'"))) {
    Info i;
    // A missing or unparsable time_base leaves the default 1/1.
    std::sscanf(s["time_base"].c_str(), "%ld/%ld", &i.num, &i.den);
    i.pcm = s["codec_name"].rfind("pcm_s16", 0) == 0;
    if (i.pcm) {
      // Mono 16-bit at 8,000 Hz gives a real rate of 8000 x 1 x 16 / 8 = 16,000 bytes per second,
      // while declared comes from the reported bit_rate.
      i.real = std::atoll(s["sample_rate"].c_str()) * std::atoll(s["channels"].c_str()) *
               std::atoll(s["bits_per_sample"].c_str()) / 8;
      i.declared = std::atoll(s["bit_rate"].c_str()) / 8;
    }
    info.push_back(i);
  }
  std::vector<ProbePacket> out;
  for (auto& s : Sections(Run("ffprobe -v error -show_entries packet=stream_index,pts,dts,size,pos,flags -of compact=p=0 '" +
                              path + "'"))) {
    ProbePacket p;
    p.stream = std::atoi(s["stream_index"].c_str());
    // pts when present, else dts, else 0.
    const std::string& t = s["pts"] != "N/A" ? s["pts"] : s["dts"];
    const int64_t ts = t == "N/A" ? 0 : std::atoll(t.c_str());
    // Packets of a stream absent from the stream list are skipped.
    if (p.stream < 0 || static_cast<size_t>(p.stream) >= info.size()) continue;
    const Info& i = info[static_cast<size_t>(p.stream)];
    if (i.pcm && i.real > 0 && i.declared > 0) {
      // The timestamp is turned into a byte position with the declared rate and then timed at the
      // real rate: ts 8000, time base 1/8000, declared 8000 gives 8000 bytes, then 8000 x
      // 1,000,000 / 16,000 = 500,000 us.
      const int64_t bytes = ts * i.num * i.declared / i.den;
      p.pts_us = bytes * 1000000 / i.real;
    } else {
      // Otherwise a plain time-base conversion: pts 2 at 1/25 gives 80,000 us.
      p.pts_us = ts * i.num * 1000000 / i.den;
    }
    p.size = std::atoi(s["size"].c_str());
    p.pos = s["pos"] == "N/A" ? -1 : std::atoll(s["pos"].c_str());
    p.key = s["flags"].find('K') != std::string::npos;
    out.push_back(p);
  }
  return out;
}

std::string ProbeValue(const std::string& path, const std::string& entry) {
  // The default writer with no wrappers and no keys prints bare values, one per line.
  std::string v = Run("ffprobe -v error -show_entries " + entry + " -of default=nw=1:nk=1 '" + path + "'");
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

}  // namespace avitest
