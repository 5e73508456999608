// Writes the seed corpora of the engine's ASF, AVI header and index reader fuzz targets:
//
//   engine_make_fuzz_seeds <source folder>
//
// into tests/media_engine/asf/corpus/fuzz_asf_reader and
// tests/media_engine/rfile/corpus/{fuzz_avi_header,fuzz_index_reader}. Needs the media
// fixtures (ffmpeg).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/RFile/IndexBuild.h"
#include "tests/media_engine/asf/asf_builder.h"
#include "tests/media_engine/asf/asf_fixture.h"
#include "tests/media_engine/rfile/avi_fixture.h"
#include "tests/support/test_support.h"

using namespace asftest;

namespace {

// Prints one line per seed, wrote or FAILED, with its size. Callers write ok = Save(...) && ok, so
// every Save still runs after an earlier failure.
bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  const bool ok = qortest::WriteFileBytes(path, bytes);
  std::printf("%s %s (%zu bytes)\n", ok ? "wrote" : "FAILED", path.c_str(), bytes.size());
  return ok;
}

// Puts one byte ahead of the data; for example, Prefixed(1, {a, b}) gives {1, a, b}. The built
// index seed gets 1 and the hand-made one gets 0.
std::vector<uint8_t> Prefixed(uint8_t first, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out{first};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// Twelve rounds, each a stream-1 frame (700-byte key frames at i = 0 and 6, otherwise 150 bytes)
// and a 40-byte stream-2 key frame, plus a 28-byte stream-3 frame at i = 0, 5 and 10. That makes
// 27 frames timed from 3100 ms, matching the preroll set below.
std::vector<Frame> SmallFrames() {
  std::vector<Frame> f;
  for (uint32_t i = 0; i < 12; ++i) {
    f.push_back(Frame{1, i % 6 == 0, 3100 + i * 40, Bytes(i % 6 == 0 ? 700 : 150, static_cast<uint8_t>(i))});
    f.push_back(Frame{2, true, 3105 + i * 40, Bytes(40, static_cast<uint8_t>(i + 100))});
    if (i % 5 == 0) f.push_back(Frame{3, false, 3110 + i * 40, Bytes(28, static_cast<uint8_t>(i + 50))});
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <source folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::string asf = root + "/tests/media_engine/asf/corpus/fuzz_asf_reader";
  const std::string avi = root + "/tests/media_engine/rfile/corpus/fuzz_avi_header";
  const std::string index = root + "/tests/media_engine/rfile/corpus/fuzz_index_reader";
  // The folders are made through the shell with each path in single quotes, and the program stops
  // with 1 if any mkdir fails.
  for (const std::string& d : {asf, avi, index}) {
    std::string cmd = "mkdir -p '" + d + "'";
    if (std::system(cmd.c_str()) != 0) return 1;
  }
  bool ok = true;
  qortest::ScratchDir scratch("seeds");

  // ASF: a writer-made recording with every user data block, and hand-built layouts.
  std::vector<uint8_t> user = UserData(116 + 180 + 68 + 32);
  user[108] = 0x7;
  user[296] = 4;
  AsfRecordingSpec spec;
  spec.stream = "h264_176x144.264";
  spec.user_data = user;
  spec.info_every = 5;
  const AsfRecording rec = WriteAsfRecording(scratch.File("w.asf"), spec);
  // A failed recording leaves rec.path empty, which skips the save and clears ok.
  ok = !rec.path.empty() && Save(asf + "/writer_small", qortest::ReadFileBytes(rec.path)) && ok;

  FileSpec file = ThreeStreams(UserData(108));
  file.preroll = 3100;
  file.packet_size = 256;
  file.play_duration = 35000000;
  Layout single;
  single.multiple = false;
  single.error_correction = false;
  single.packet_length_type = 2;
  single.padding_type = 0;
  // The packet size given to Packetize matches file.packet_size, 256.
  ok = Save(asf + "/single_payloads", BuildFile(file, Packetize(SmallFrames(), single, 256))) && ok;
  Layout wide;
  wide.offset_type = 2;
  wide.object_type = 3;
  wide.replicated_type = 3;
  wide.sequence_type = 1;
  wide.payload_length_type = 1;
  // Only this seed gets an index; the list is cleared right after so the later seeds have none.
  file.index_packets = {0, 0, 0, 0, 5};
  ok = Save(asf + "/wide_fields_indexed", BuildFile(file, Packetize(SmallFrames(), wide, 256))) && ok;
  file.index_packets.clear();
  file.flags = 1;
  file.data_size_valid = false;
  std::vector<uint8_t> unfinished = BuildFile(file, Packetize(SmallFrames(), Layout(), 256));
  unfinished.resize(unfinished.size() - 100);
  ok = Save(asf + "/unfinished", unfinished) && ok;
  PacketSpec compressed;
  PayloadSpec p;
  p.stream = 2;
  p.compressed = true;
  p.time = 3100;
  p.delta = 20;
  // Each sub-payload is a length byte followed by that many bytes from Bytes(n, n). Here 3 length
  // bytes plus 10 + 20 + 5 data bytes give 38 bytes.
  for (uint8_t n : {10, 20, 5}) {
    p.data.push_back(n);
    const std::vector<uint8_t> b = Bytes(n, n);
    p.data.insert(p.data.end(), b.begin(), b.end());
  }
  compressed.payloads = {p};
  ok = Save(asf + "/compressed", BuildFile(ThreeStreams(), {BuildPacket(compressed, 200)})) && ok;

  // AVI header lists: the conversion's layout with the recorder's names, and ffmpeg's.
  avitest::AviSpec layout;
  layout.names_marker = 288;
  layout.io_names = {"door", "brake", "left", "right", "reverse", "panic", "blues", "siren"};
  std::vector<uint8_t> head = avitest::BuildAvi(layout);
  // Only the first 2048 bytes of the built AVI are kept.
  head.resize(2048);
  ok = Save(avi + "/conversion_layout_names", head) && ok;
  // When ffmpeg fails this seed is skipped without touching ok. Otherwise at most its first 4096
  // bytes are kept.
  if (avitest::Ffmpeg("-f h264 -r 25 -i h264_176x144.264 -f s16le -ar 8000 -ac 1 -i tone.pcm_s16le -c copy -f avi '" +
                      scratch.File("f.avi") + "'")) {
    std::vector<uint8_t> f = qortest::ReadFileBytes(scratch.File("f.avi"));
    f.resize(std::min<size_t>(f.size(), 4096));
    ok = Save(avi + "/ffmpeg_h264_pcm", f) && ok;
  }

  // Index files: one built from the writer-made recording named ".264", and hand records.
  const std::string source = scratch.File("w.264"), built = source + ".index";
  // Renaming gives the recording the .264 name CreateIndexBuild is asked about. Any failure here
  // skips the seed silently.
  if (!rec.path.empty() && std::rename(rec.path.c_str(), source.c_str()) == 0) {
    std::unique_ptr<CIndexBuildBase> build(CreateIndexBuild(source.c_str()));
    // The build runs until IsRunning turns false, polled every millisecond. It is then stopped and
    // destroyed before the index file is read.
    if (build && build->Open(source.c_str(), built.c_str()) == 0 && build->Start(nullptr, nullptr)) {
      while (build->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      build->Stop(CThread::kInfinite);
      build.reset();
      ok = Save(index + "/built_264", Prefixed(1, qortest::ReadFileBytes(built))) && ok;
    }
  }
  // The hand-made index is a zeroed 512-byte header holding the marker text and a few set bytes,
  // followed by three 32-byte records. That totals 608 bytes, and 609 with the prefix.
  std::vector<uint8_t> hand(512, 0);
  std::memcpy(hand.data(), "INDEX_FILE_HEAD_FALG", 20);
  hand[32] = 1;
  hand[34] = 0x59;
  hand[85] = 0x00;
  hand[86] = 0x02;
  for (int i = 0; i < 3; ++i) {
    // The three records differ only in their fifth byte, the loop counter.
    const uint8_t record[] = {'i', 'd', 'x', '0', static_cast<uint8_t>(i), 0x10, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0,
                              8, 0, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    hand.insert(hand.end(), record, record + sizeof record);
  }
  ok = Save(index + "/hand_qor", Prefixed(0, hand)) && ok;
  // Exits with 1 if any seed could not be written.
  return ok ? 0 : 1;
}
