// The reader factory: the path's last four characters choose the container.
#include <atomic>
#include <cctype>
#include <cstring>
#include <new>

#include "media_engine/RFile/File3521.h"
#include "media_engine/RFile/FileAsf.h"
#include "media_engine/RFile/FileAvi.h"
#include "media_engine/RFile/FileBsd.h"
#include "media_engine/RFile/FileQor.h"
#include "media_engine/RFile/RecFile.h"
#include "media_engine/RFile/qor_format.h"

namespace {

// A container's channel choice for (path, n, passwords, count) and its reader's
// constructor. Readers of further containers add a row here.
struct ReaderKind {
  // Compared against the path's characters after they are lowered, so a suffix must be written in
  // small letters.
  const char* suffix;  // the last four characters, in small letters
  // A negative answer means no reader is made for the path.
  int32_t (*choose_channel)(const char* path, int32_t n, const PwdItem_t* passwords, int32_t count);
  CRecFile* (*create)(int32_t channel);
};

int32_t ChooseQor(const char* path, int32_t n, const PwdItem_t*, int32_t) { return PickQorChannel(path, n); }
CRecFile* CreateQor(int32_t channel) { return new (std::nothrow) CFileQor(channel); }
int32_t ChooseBsd(const char* path, int32_t n, const PwdItem_t*, int32_t) { return ChooseBsdChannel(path, n); }
// A packet's channel field has four bits.
CRecFile* CreateBsd(int32_t channel) { return new (std::nothrow) CFileBsd(channel % 16); }
// An ASF or AVI file is one channel: the reader is made whatever index it is asked for.
int32_t ChooseSingle(const char*, int32_t, const PwdItem_t*, int32_t) { return 0; }
CRecFile* CreateAsf(int32_t) { return new (std::nothrow) CFileAsf(); }
CRecFile* CreateAvi(int32_t) { return new (std::nothrow) CFileAvi(); }
CRecFile* CreateDisk(int32_t channel) { return new (std::nothrow) CFile3521(static_cast<uint32_t>(channel)); }

// The lookup does not stop at a match, so the last matching row would win; these suffixes are
// distinct, so at most one row matches. "qorx" has no dot, so "a.qorx" matches it.
const ReaderKind kReaders[] = {
    {".qor", ChooseQor, CreateQor},
    {"qorx", ChooseQor, CreateQor},
    {".264", ChooseBsd, CreateBsd},
    {".asf", ChooseSingle, CreateAsf},
    {".avi", ChooseSingle, CreateAvi},
    {"3521", ChooseDiskChannel, CreateDisk},
};

// Loaded on every CreateRecFile call; null means no test factory is installed.
std::atomic<RecFileTestFactory> g_test_factory{nullptr};

// Takes ownership of reader: on any code other than kRecOpenOk the reader is deleted and null
// returned, with the code left in *result.
CRecFile* OpenReader(CRecFile* reader, const char* path, const PwdItem_t* passwords, int32_t count,
                     int32_t need_password, int32_t* result) {
  const int32_t r = reader->Open(path, passwords, count, need_password);
  if (result) *result = r;
  if (r == kRecOpenOk) return reader;
  delete reader;
  return nullptr;
}

// The caller guarantees len >= 4.
bool SuffixIs(const char* path, size_t len, const char* suffix) {
  for (size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(path[len - 4 + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

// A test factory is asked first, whatever the suffix; when it answers null, the suffix table
// decides.
CRecFile* CreateRecFile(int32_t n, const char* path, const PwdItem_t* passwords, int32_t count,
                        int32_t need_password, int32_t* result) {
  if (!path) return nullptr;
  if (const RecFileTestFactory test = g_test_factory.load())
    if (CRecFile* reader = test(n, path)) return OpenReader(reader, path, passwords, count, need_password, result);
  const size_t len = std::strlen(path);
  if (len < 4) return nullptr;
  const ReaderKind* kind = nullptr;
  for (const ReaderKind& k : kReaders)
    if (SuffixIs(path, len, k.suffix)) kind = &k;
  if (!kind) return nullptr;

  CRecFile* reader = nullptr;
  const int32_t channel = kind->choose_channel(path, n, passwords, count);
  if (channel >= 0) reader = kind->create(channel);
  // Set before the reader is made, so a refused channel or a failed allocation reports
  // kRecOpenFailed; OpenReader overwrites it with Open's own code.
  if (result) *result = kRecOpenFailed;
  if (!reader) return nullptr;
  return OpenReader(reader, path, passwords, count, need_password, result);
}

void SetRecFileTestFactory(RecFileTestFactory factory) { g_test_factory.store(factory); }

// The n-th set bit among the mask's low 8 bits. Example: mask 0b10110 with n = 1 walks bits 1, 2
// and 4 and answers 2. When n passes the number of set bits, the last set bit is returned. An
// unreadable file, a missing private block or an empty mask gives 0, and n outside 0..7 gives -1.
int32_t PickQorChannel(const char* path, int32_t n) {
  if (!path || n < 0 || n > 7) return -1;
  qor_handle_t* h = nullptr;
  if (qor_open(&h, path, kQorModeRead) != 0) return 0;
  qor_private_t priv;
  const bool have_private = qor_read_private(h, priv) == 0;
  qor_close(h);
  if (!have_private) return 0;
  const uint32_t mask = qor_private_channel_mask(priv);
  int32_t seen = 0, last = 0;
  for (int32_t bit = 0; bit < 8; ++bit) {
    if (!(mask & (1u << bit))) continue;
    if (seen++ == n) return bit;
    last = bit;
  }
  return last;
}
