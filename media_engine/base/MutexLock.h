// The engine's recursive lock and its scoped holder.
#pragma once
#include <mutex>

class CMutexLock {
 public:
  CMutexLock() = default;
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;
  virtual ~CMutexLock() = default;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

class CAutoLock {
 public:
  CAutoLock() = default;
  // A null lock is allowed and holds nothing.
  explicit CAutoLock(CMutexLock* lock) : lock_(lock) {
    if (lock_) lock_->Enter();
  }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;
  virtual ~CAutoLock() { Release(); }

  // Leaves the held lock before the end of the scope.
  void Release() {
    if (lock_) {
      lock_->Leave();
      lock_ = nullptr;
    }
  }
  bool Holds() const { return lock_ != nullptr; }

 private:
  CMutexLock* lock_ = nullptr;
};
