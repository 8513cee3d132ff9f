// The lock on a data file's header fields (REC_HEADER_OFFSET, REC_HEADER_BYTES, lock class
// REC_LOCK_CLASS_DATA) held for a scope. take() locks; release(code) gives the lock up when this
// guard recorded it and gives code, or the release's failure when code is not a failure itself.
// A lock the guard still holds when it ends is released then: that happens only on a path that
// already returns a failure, whose code stands.
#pragma once

#include "engine/data/data_file_format.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"

class rec_header_lock {
 public:
  rec_header_lock(int file_number, int session) : file_number_(file_number), session_(session) {}
  ~rec_header_lock() { release(0); }
  rec_header_lock(const rec_header_lock&) = delete;
  rec_header_lock& operator=(const rec_header_lock&) = delete;

  // 0, or the lock's failure. A lock that was already held (the caller's) stays the caller's.
  int take() {
    const int rc = lock(1);
    if (rc < 0) return rc;
    taken_ = rc == 1;
    return 0;
  }

  int release(int code) {
    if (!taken_) return code;
    taken_ = false;
    const int rc = lock(0);
    return rc < 0 && code >= 0 ? rc : code;
  }

 private:
  int lock(int mode) const {
    return rec_lock_region(rec_sessions[session_].slots[file_number_].handle, mode, file_number_,
                           REC_LOCK_CLASS_DATA, REC_HEADER_OFFSET, REC_HEADER_BYTES, session_);
  }

  int file_number_;
  int session_;
  bool taken_ = false;
};
