// Fuzzes the index reader over damaged index files. The input's first byte picks a ".264"
// or a ".qor" index name; the rest is the file.
//
// The reader's body runs on the fuzzer's own thread: a thread per input cost more than the
// reading (starting and ending one takes milliseconds on a loaded machine), and the thread
// around the body is the engine's CThread, which the index tests start and stop. A file
// holds fewer than 50 records (the smallest is its 16-byte head), so the body never comes
// to its 5 ms pause.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdint>
#include <string>

#include "media_engine/RFile/IndexReader.h"

namespace {

int FuzzFile() {
  static int fd = memfd_create("fuzz_index", 0);
  return fd;
}

// Names ending as the reader expects, linked to the in-memory file.
std::string LinkedName(int fd, bool asf) {
  const std::string name = "/tmp/fuzz_index_" + std::to_string(getpid()) + (asf ? ".264.index" : ".qor.index");
  static bool linked[2] = {false, false};
  static std::string names[2];
  if (!linked[asf]) {
    unlink(name.c_str());
    linked[asf] = symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name.c_str()) == 0;
    names[asf] = name;
    static const bool cleanup = std::atexit([] {
      for (const std::string& n : names)
        if (!n.empty()) unlink(n.c_str());
    }) == 0;
    (void)cleanup;
  }
  return name;
}

constexpr size_t kMaxFile = (CIndexReader::kRecordsPerPause - 1) * index_file::kRecordHeaderSize + 15;

// The reader with its body callable on the calling thread.
class InlineReader : public CIndexReader {
 public:
  uint32_t ReadAll() { return Run(); }
};

struct Seen {
  bool ended = false;
  unsigned sum = 0;
};

int32_t OnRecord(int32_t code, intptr_t value, void* user) {
  Seen* s = static_cast<Seen*>(user);
  if (code == 0) {
    // The rest lies in the reader's 2,048-byte buffer: touch all of it.
    const IndexRecord_t* r = reinterpret_cast<const IndexRecord_t*>(value);
    for (size_t i = 0; i < 2048; ++i) s->sum += r->rest[i];
  } else if (code == 2) {
    s->ended = true;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > kMaxFile) return 0;
  const int fd = FuzzFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 1 && pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
  InlineReader reader;
  if (reader.Open(LinkedName(fd, data[0] & 1).c_str()) != 0) return 0;
  SYSTEMTIME start, end;
  reader.GetFileInfo(&start, &end);
  Seen seen;
  reader.SetCallBack(&seen, &OnRecord);
  reader.ReadAll();
  if (!seen.ended) __builtin_trap();  // every reading ends with code 2
  return 0;
}
