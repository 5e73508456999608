// A test suite over the video disk image (disk_fixture.h): the image is made once for the
// suite and is drive 0 during each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/player/disk_fixture.h"
#include "tests/support/test_support.h"

namespace playerdisk {

class VideoDiskSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    disks_ = new qortest::ScratchDir("video-disks");
    video_ = new DiskImage;
    ASSERT_TRUE(MakeVideoDisk(disks_->File("video.img"), video_)) << "media fixtures missing";
  }
  static void TearDownTestSuite() {
    delete video_;
    delete disks_;
    video_ = nullptr;
    disks_ = nullptr;
  }
  void SetUp() override { drives_ = std::make_unique<Drives>(std::vector<std::string>{video_->path}); }

  // The entry the disk search gives for a recording of the video disk.
  static VideoItem_t Entry(const VideoRecording& rec, size_t part = 0) { return EntryOf(0, *video_, part, rec); }

  static inline qortest::ScratchDir* disks_ = nullptr;
  static inline DiskImage* video_ = nullptr;
  std::unique_ptr<Drives> drives_;
};

}  // namespace playerdisk
