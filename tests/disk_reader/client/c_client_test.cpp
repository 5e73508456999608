// Runs the C client (c_client.c, built as C11 with -pedantic -Werror against the public
// headers alone) over the client disk and checks what it printed and the video it wrote:
// ffprobe must count every planted picture of the record and report no error.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/disk_reader/client/client_scene.h"
#include "tests/support/test_support.h"

namespace {

using namespace clienttest;

// Runs the command through the shell and returns everything it wrote to stdout; status receives
// pclose's wait status, which is 0 only when the command exited with 0.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

TEST(CClient, EveryCallOfACCallerOverAPartitionedDisk) {
  qortest::ScratchDir dir("c_client");
  ClientDisk disk;
  ASSERT_TRUE(MakeClientDisk(dir.File("disk.img"), &disk)) << kClientDiskMissing;
  const std::string video = dir.File("record.264");
  int status = -1;
  // Each argument is wrapped in single quotes for the shell, and TREVASK_DISKS is set for the
  // client alone, naming the image as its drive 0.
  const std::string out = RunCommand("TREVASK_DISKS='" + disk.path + "' '" TREVASK_C_CLIENT "' '" + video + "' '" + kCipher +
                                  "' " + std::to_string(kLockedChannel),
                              &status);
  ASSERT_EQ(status, 0) << out;
  std::map<std::string, std::string> got;
  std::istringstream lines(out);
  // Each "name value" line is split at its first space; a name printed more than once keeps its
  // last value, so "close" and "seek_begin" are checked by their final print.
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) got[line.substr(0, space)] = line.substr(space + 1);
  }
  // The values follow the client disk's plan: three units, a refused password hiding the locked
  // channel's record (3 records become 2), a block without index whose seek fails with -1, and
  // frame counts of channel 0's record.
  const std::map<std::string, std::string> expected = {
      {"init", "1"},
      {"units", "3"},
      {"unit0_time", std::to_string(kT0)},
      {"records", "3"},
      {"records_locked_out", "2"},
      {"no_index_flag", "1"},
      {"quit", "0"},
      {"init_playback", "0"},
      {"open_refused", "1"},
      {"open_refused_again", "0"},
      {"locked_read", "-1"},
      {"close", "0"},
      {"open", "0"},
      {"info", "0"},
      {"year", "2023"},
      {"month", "11"},
      {"day", "14"},
      {"hour", "22"},
      {"minute", "13"},
      {"second", "20"},
      {"duration", "3"},
      {"video", "1"},
      {"width", "352"},
      {"height", "288"},
      {"frame_rate", "10"},
      {"bits", "16"},
      {"vehicle_id", "VIN-1234567"},
      {"vehicle_num", "TRUCK-0042"},
      {"end", "1"},
      {"first_ms", std::to_string(kT0 * 1000)},
      {"key_frames", "2"},
      {"pictures", std::to_string(kChannel0Pictures)},
      {"audio", "20"},
      {"side_data", "4"},
      {"seek_i", "0"},
      {"after_seek_end", "1"},
      {"after_seek_first_ms", std::to_string(kT0 * 1000 + 2500)},
      {"seek_begin", "0"},
      {"next_i_end", "1"},
      {"next_i_keys", "1"},
      {"prev_i_end", "1"},
      {"end_call", "0"},
      {"seek_end", "0"},
      {"open_no_index", "0"},
      {"no_index_seek_i", "-1"},
      {"no_index_end", "1"},
      {"no_index_pictures", "25"},
      {"dates_without_list", "-1"},
      {"search_without_list", "-1"},
      {"free_search_none", "0"},
      {"free_dates_none", "0"},
      {"free_frame_none", "0"},
  };
  // got[] inserts an empty string for a name that was never printed, so a missing line shows up as
  // a mismatch rather than a crash.
  for (const auto& e : expected) EXPECT_EQ(got[e.first], e.second) << e.first;
  // The number of backward key-frame steps is only bounded below.
  EXPECT_GE(std::stoi(got["prev_i_keys"]), 1);

  // The pictures as an H.264 stream: every one decodes, none is missing.
  const std::string probe = RunCommand("ffprobe -v error -f h264 -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 '" + video + "' 2>&1",
                                &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(probe, std::to_string(kChannel0Pictures) + "\n");
}

}  // namespace
