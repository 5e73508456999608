// The recorder partition image writer the tests build their disks with. It lives with the
// sample maker (tools/sample/RecorderImage.h), which writes its sample disk with it; the
// tests name it in their own namespace.
#pragma once
#include "tools/sample/RecorderImage.h"

namespace trevask_test {

using qorsample::BlockLayout;
using qorsample::BlockPlan;
using qorsample::ChannelPropPlan;
using qorsample::DecipherAes256Ecb;
using qorsample::EncipherAes256Ecb;
using qorsample::EndMarkerBytes;
using qorsample::FileSink;
using qorsample::FramePlan;
using qorsample::ImageSink;
using qorsample::ImageWriter;
using qorsample::IndexKind;
using qorsample::kBlocksStart;
using qorsample::kMediaFlag;
using qorsample::kValid;
using qorsample::MakeEventFrame;
using qorsample::MakeFrame;
using qorsample::MemorySink;
using qorsample::PartPlan;
using qorsample::SegmentPlan;
using qorsample::WriteImageFile;

}  // namespace trevask_test
