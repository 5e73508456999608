// Fuzzes the index reader over damaged index files. The input's first byte picks a ".264"
// or a ".qor" index name; the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdint>
#include <mutex>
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

// The reader pauses 5 ms after every 50 records. An input is read up to the first pause,
// which the stop then cuts short: the records after it take the same path again, and
// sleeping through them would cost more than the rest of the input.
constexpr int kRecordsRead = 50;

struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;  // the end was reported, or enough records were read
  int records = 0;
  unsigned sum = 0;
};

int32_t OnRecord(int32_t code, intptr_t value, void* user) {
  Seen* s = static_cast<Seen*>(user);
  if (code == 0) {
    // The rest lies in the reader's 2,048-byte buffer: touch all of it.
    const IndexRecord_t* r = reinterpret_cast<const IndexRecord_t*>(value);
    for (size_t i = 0; i < 2048; ++i) s->sum += r->rest[i];
  }
  if (code == 2 || (code == 0 && ++s->records == kRecordsRead)) {
    std::lock_guard<std::mutex> hold(s->mutex);
    s->done = true;
    s->changed.notify_one();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int fd = FuzzFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 1 && pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
  CIndexReader reader;
  if (reader.Open(LinkedName(fd, data[0] & 1).c_str()) != 0) return 0;
  SYSTEMTIME start, end;
  reader.GetFileInfo(&start, &end);
  Seen seen;
  reader.SetCallBack(&seen, &OnRecord);
  if (reader.Start(nullptr, nullptr) != 1) return 0;
  {
    // Waits without spinning: the reader's thread needs the core more than this one.
    std::unique_lock<std::mutex> hold(seen.mutex);
    while (!seen.done && reader.IsRunning()) seen.changed.wait_for(hold, std::chrono::milliseconds(1));
  }
  reader.Stop(CThread::kInfinite);
  return 0;
}
