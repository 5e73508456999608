// What the library does when it is loaded and unloaded. One attach and one detach, so the
// order of the steps is fixed: the log comes first and goes last, after the writer table
// has finished its files.
#include "media_engine/asf/asf_lib.h"
#include "media_engine/base/LogFile.h"
#include "media_engine/encode/XvidEncore.h"
#include "media_engine/render/ColorConvert.h"
#include "media_engine/writer/AsfWriter.h"

namespace {

// The log's file names start with the library's name.
constexpr char kModuleName[] = "Vorpex";

__attribute__((constructor)) void VorpexAttach() {
  CLogFile* log = CLogFile::Instance();
  log->SetThreshold(0);
  log->SetPrefix(kModuleName);
  ASF_LibInit(1);
  // The colour tables of the snapshot's and the renderers' conversions: one set here.
  InitRenderTables();
  // xvidcore's global state, once, before any conversion makes an encoder.
  XvidGlobalInit();
  // The ASF writer's slot table, every slot empty.
  CAsfWriter::Instance();
}

__attribute__((destructor)) void VorpexDetach() {
  // Finishes every open slot's file.
  CAsfWriter::Destroy();
  CLogFile::Destroy();
}

}  // namespace
