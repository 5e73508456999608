// The disk reader's handles and lists as the player holds them: each is closed or released
// by its owner's destructor, so a search or export that ends early, on an error or an
// exception, leaves no device open and no list node behind. Also the one way the player
// offers its stored passwords to a partition.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "disk_reader/api/TrevaskSearch.h"
#include "media_engine/api/Vorpex.h"

namespace disk {

class SearchHandle {
 public:
  SearchHandle(const char* device, uint64_t offset, uint64_t length)
      : handle_(DR_Search_Init(device, offset, length)) {}
  ~SearchHandle() {
    if (handle_) DR_Search_Quit(handle_);
  }
  SearchHandle(const SearchHandle&) = delete;
  SearchHandle& operator=(const SearchHandle&) = delete;
  CSearchDisk* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  CSearchDisk* handle_;
};

class ReadHandle {
 public:
  ReadHandle(const char* device, uint64_t offset, uint64_t length) : handle_(DR_Read_Init(device, offset, length)) {}
  ~ReadHandle() {
    if (handle_) DR_Read_Quit(handle_);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  CReadDisk* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  CReadDisk* handle_;
};

// A read session, stopped before its handle closes (declare it after the handle).
class Session {
 public:
  Session(CReadDisk* handle, const RecordItem_t& record)
      : handle_(handle), session_(handle ? DR_StartRead(handle, 0, &record) : nullptr) {}
  ~Session() {
    if (session_) DR_StopRead(handle_, session_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ReadSession* get() const { return session_; }
  explicit operator bool() const { return session_ != nullptr; }

 private:
  CReadDisk* handle_;
  ReadSession* session_;
};

// Lists filled by the disk reader, released through its own release calls.
struct UnitList {
  DR_UnitList list;
  ~UnitList() { DR_FreeUnitList(&list); }
};
struct BlockLists {
  DR_RecordList records;
  DR_EventList events;
  ~BlockLists() { DR_FreeSearchUnit(&records, &events); }
};

// One frame's payload, released after every read as the disk reader asks.
struct FramePayload {
  unsigned char* bytes = nullptr;
  ~FramePayload() { Release(); }
  void Release() {
    if (bytes) DR_FreeFrame(&bytes);
    bytes = nullptr;
  }
};

// Offers the stored passwords in order until `accept` takes one; true when one was taken.
// An entry is read within its 40 bytes (one without a terminator counts 40 characters).
template <typename Accept>
bool OfferPasswords(const std::vector<PwdItem_t>& passwords, Accept accept) {
  for (const PwdItem_t& item : passwords) {
    char text[sizeof(item.text) + 1];
    std::memcpy(text, item.text, sizeof(item.text));
    text[sizeof(item.text)] = '\0';
    if (accept(static_cast<const char*>(text))) return true;
  }
  return false;
}

}  // namespace disk
