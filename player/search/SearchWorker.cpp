/*
 * Owns one search thread. Start runs the body with the shared cancel flag, Finish joins the
 * thread, and the destructor cancels and then joins.
 */
#include "player/search/SearchWorker.h"

#include <system_error>

CSearchWorker::~CSearchWorker() { CancelAndWait(); }

bool CSearchWorker::Start(Body body) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();
  // Reset before the thread starts, so a stop request from the previous search cannot end the new
  // one.
  cancel_.store(false);
  try {
    thread_ = std::thread([this, body = std::move(body)]() { body(cancel_); });
  } catch (const std::system_error&) {
    return false;  // no thread to be had: nothing started
  }
  running_ = true;
  return true;
}

void CSearchWorker::Finish() {
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void CSearchWorker::CancelAndWait() {
  cancel_.store(true);
  Finish();
}
