// The index exports: builders and readers of index files, each on its own worker thread.
// Handles are refused on the engine's own threads (a callback calling back in would wait
// for itself).
#include <new>

#include "media_engine/RFile/IndexBuild.h"
#include "media_engine/RFile/IndexReader.h"
#include "media_engine/api/VorpexExport.h"
#include "media_engine/play/EngineThread.h"

namespace {

// Returns null on an engine thread, so the export returns 1 instead of blocking on its own thread.
CIndexBuildBase* BuildOf(ASF_HANDLE handle) {
  if (!handle || OnEngineThread()) return nullptr;
  return static_cast<CIndexBuildBase*>(handle);
}

// Same check as BuildOf, for reader handles.
CIndexReader* ReaderOf(ASF_HANDLE handle) {
  if (!handle || OnEngineThread()) return nullptr;
  return static_cast<CIndexReader*>(handle);
}

}  // namespace

VORPEX_API int32_t ASF_OpenIndexBuild(const char* source, const char* index_path, ASF_HANDLE* out) {
  if (OnEngineThread() || !out) return 1;
  // The builder type is chosen from the source path; a null result leaves out as it was.
  CIndexBuildBase* build = CreateIndexBuild(source);
  if (!build) return 1;  // neither ".264" nor ".qor": the handle stays as it was
  // On failure the builder is deleted, out is nulled and Open's own code is returned.
  const int32_t result = build->Open(source, index_path);
  if (result != 0) {
    delete build;
    *out = nullptr;
    return result;
  }
  *out = build;
  return 0;
}

VORPEX_API int32_t ASF_SetBuildCallBack(ASF_HANDLE handle, void* user, BuildCallBack callback) {
  CIndexBuildBase* build = BuildOf(handle);
  if (!build) return 1;
  build->SetCallBack(user, callback);
  return 0;
}

VORPEX_API int32_t ASF_StartIndexBuild(ASF_HANDLE handle) {
  CIndexBuildBase* build = BuildOf(handle);
  if (!build) return 1;
  // The worker starts with null arguments; a false result becomes 1.
  return build->Start(nullptr, nullptr) ? 0 : 1;
}

VORPEX_API int32_t ASF_StopIndexBuild(ASF_HANDLE handle) {
  CIndexBuildBase* build = BuildOf(handle);
  if (!build) return 1;
  // Waits with no time limit for the worker to end.
  return build->Stop(CThread::kInfinite) ? 0 : 1;
}

VORPEX_API int32_t ASF_GetBuildTotalSecond(ASF_HANDLE handle, int32_t* seconds) {
  CIndexBuildBase* build = BuildOf(handle);
  if (!build) return 1;
  // A null seconds pointer is accepted, and 0 is returned without writing.
  if (seconds) *seconds = build->TotalSeconds();
  return 0;
}

VORPEX_API int32_t ASF_CloseIndexBuild(ASF_HANDLE handle) {
  CIndexBuildBase* build = BuildOf(handle);
  if (!build) return 1;
  delete build;
  return 0;
}

VORPEX_API int32_t ASF_OpenIndexReader(const char* index_path, ASF_HANDLE* out) {
  if (OnEngineThread() || !out) return 1;
  *out = nullptr;
  CIndexReader* reader = new (std::nothrow) CIndexReader();
  if (!reader) return 1;
  // Any failure code from Open is reported as 1.
  if (reader->Open(index_path) != 0) {
    delete reader;
    return 1;
  }
  *out = reader;
  return 0;
}

VORPEX_API int32_t ASF_SetReaderCallBack(ASF_HANDLE handle, void* user, ReaderCallBack callback) {
  CIndexReader* reader = ReaderOf(handle);
  if (!reader) return 1;
  reader->SetCallBack(user, callback);
  return 0;
}

VORPEX_API int32_t ASF_StartIndexReader(ASF_HANDLE handle) {
  CIndexReader* reader = ReaderOf(handle);
  if (!reader) return 1;
  return reader->Start(nullptr, nullptr) ? 0 : 1;
}

// The reader's worker uses the object: it is waited for, never abandoned.
VORPEX_API int32_t ASF_StopIndexReader(ASF_HANDLE handle) {
  CIndexReader* reader = ReaderOf(handle);
  if (!reader) return 1;
  return reader->Stop(CThread::kInfinite) ? 0 : 1;
}

VORPEX_API int32_t ASF_GetIndexFileInfo(ASF_HANDLE handle, SYSTEMTIME* start, SYSTEMTIME* end) {
  CIndexReader* reader = ReaderOf(handle);
  if (!reader) return 1;
  reader->GetFileInfo(start, end);
  return 0;
}

// The handle must not be used after this returns 0.
VORPEX_API int32_t ASF_CloseIndexReader(ASF_HANDLE handle) {
  CIndexReader* reader = ReaderOf(handle);
  if (!reader) return 1;
  delete reader;
  return 0;
}
