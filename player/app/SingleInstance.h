// One running player per user: a lock on a file in the user's runtime folder
// ($XDG_RUNTIME_DIR, else the temporary folder with the user id in the name). The lock
// goes with the process, so a crashed player never blocks the next start.
#pragma once
#include <string>

class CSingleInstance {
 public:
  static const char* const kLockName;

  CSingleInstance() = default;
  ~CSingleInstance() { Release(); }
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // False only when another process holds the lock. A lock file that cannot be made at
  // all does not stop the program.
  bool Acquire();
  void Release();
  bool Held() const { return fd_ >= 0; }
  static std::string LockPath();

 private:
  int fd_ = -1;
};
