// The low-level file layer: a table of handles over POSIX descriptors, each with its own
// position, positioned transfers, whole-file share locks and byte-range locks on the open file
// description (F_OFD_SETLK), and the test-only fault injection.
#include "engine/data/rec_file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/data/rec_data_cache.h"

namespace {

struct rec_io_handle {
  int fd;            // -1 while the handle is free
  bool writable;
  int64_t position;    // the handle's own file position
  bool write_failed;   // a write, size change or commit of this handle failed or came up short
};

rec_io_handle handles[REC_IO_MAX_HANDLES];
bool handles_ready = false;
int last_error = 0;
int last_cause = 0;  // errno behind the last failed file operation, kept until cleared

// Test-only fault injection: per kind, the calls left until the fault (0: none) and its mode.
int64_t fault_countdown[REC_IO_OP_KIND_COUNT];
int fault_mode[REC_IO_OP_KIND_COUNT];
int64_t call_counts[REC_IO_OP_KIND_COUNT];

void ensure_handles() {
  if (handles_ready) return;
  for (rec_io_handle& h : handles) h = {-1, false, 0, false};
  handles_ready = true;
}

rec_io_handle* handle_at(int handle) {
  ensure_handles();
  if (handle < 0 || handle >= REC_IO_MAX_HANDLES || handles[handle].fd < 0) return nullptr;
  return &handles[handle];
}

// Counts one call of kind; returns -1 when no fault fires, else the fault's mode.
int take_fault(int kind) {
  ++call_counts[kind];
  if (fault_countdown[kind] <= 0) return -1;
  if (--fault_countdown[kind] > 0) return -1;
  return fault_mode[kind];
}

int fail(int error) {
  last_error = error;
  last_cause = error;
  return -1;
}

// A failure that only answers a question (does the path exist?): it is no file call's cause.
int fail_probe(int error) {
  last_error = error;
  return -1;
}

// Whole-file or byte-range OFD lock; length 0 means to the end of the file and beyond.
int ofd_lock(int fd, short type, int64_t offset, int64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;
  return fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace

int rec_io_open(const char* path, int access, int share) {
  ensure_handles();
  if (take_fault(REC_IO_OP_OPEN) >= 0) return fail(EIO);
  if (path == nullptr) return fail(EINVAL);
  int slot = -1;
  for (int i = 0; i < REC_IO_MAX_HANDLES; ++i) {
    if (handles[i].fd < 0) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return fail(EMFILE);
  bool writable = (access & REC_IO_READ_WRITE) != 0;
  int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (writable && (access & REC_IO_CREATE)) flags |= O_CREAT;
  if (writable && (access & REC_IO_CREATE) && (access & REC_IO_EXCLUSIVE)) flags |= O_EXCL;
  // New files get 0666 less the umask, as every file of an object file does.
  int fd = ::open(path, flags, 0666);
  if (fd < 0) return fail(errno);
  // Share modes: a writer holds a write lock over the whole file (no other open may hold any
  // lock), a reader that denies writing holds a read lock (other readers may join).
  if (share != REC_IO_DENY_NONE) {
    short type = (share == REC_IO_DENY_READ_WRITE && writable) ? F_WRLCK : F_RDLCK;
    if (ofd_lock(fd, type, 0, 0) != 0) {
      int error = (errno == EAGAIN || errno == EACCES) ? EACCES : errno;
      ::close(fd);
      return fail(error);
    }
  }
  handles[slot] = {fd, writable, 0, false};
  rec_data_cache_forget(slot);
  return slot;
}

int32_t rec_io_read(int handle, void* buffer, int32_t count) {
  int fault = take_fault(REC_IO_OP_READ);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr || count < 0 || (buffer == nullptr && count > 0)) return fail(EBADF);
  if (fault == REC_IO_FAULT_FAIL) return fail(EIO);
  int32_t want = (fault == REC_IO_FAULT_SHORT && count > 0) ? count - 1 : count;
  int32_t done = 0;
  while (done < want) {
    ssize_t n = ::pread(h->fd, static_cast<char*>(buffer) + done,
                        static_cast<size_t>(want - done), h->position + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return fail(errno);
      break;
    }
    if (n == 0) break;  // end of file: a short count
    done += static_cast<int32_t>(n);
  }
  h->position += done;
  return done;
}

int32_t rec_io_write(int handle, const void* buffer, int32_t count) {
  int fault = take_fault(REC_IO_OP_WRITE);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr || count < 0 || (buffer == nullptr && count > 0)) return fail(EBADF);
  if (!h->writable) return fail(EBADF);
  if (fault == REC_IO_FAULT_FAIL) {
    h->write_failed = true;
    return fail(EIO);
  }
  int32_t want = (fault == REC_IO_FAULT_SHORT && count > 0) ? count - 1 : count;
  if (want < count) last_error = last_cause = ENOSPC;  // a short write is what a full disk gives
  int32_t done = 0;
  while (done < want) {
    ssize_t n = ::pwrite(h->fd, static_cast<const char*>(buffer) + done,
                         static_cast<size_t>(want - done), h->position + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      h->write_failed = true;
      if (done == 0) return fail(errno);
      last_error = last_cause = errno;
      break;
    }
    if (n == 0) {
      last_cause = ENOSPC;  // the system took nothing more: a full disk
      break;
    }
    done += static_cast<int32_t>(n);
  }
  if (done < count) h->write_failed = true;
  rec_data_cache_written(handle, h->position, buffer, done);  // held blocks stay the file's
  h->position += done;
  return done;
}

int64_t rec_io_seek(int handle, int64_t offset, int whence) {
  int fault = take_fault(REC_IO_OP_SEEK);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr) return fail(EBADF);
  if (fault == REC_IO_FAULT_FAIL) return fail(EIO);
  int64_t base = 0;
  if (whence == REC_IO_SEEK_CUR) {
    base = h->position;
  } else if (whence == REC_IO_SEEK_END) {
    struct stat st;
    if (::fstat(h->fd, &st) != 0) return fail(errno);
    base = st.st_size;
  } else if (whence != REC_IO_SEEK_SET) {
    return fail(EINVAL);
  }
  int64_t target = base + offset;
  if (target < 0) return fail(EINVAL);
  if (fault == REC_IO_FAULT_SHORT) ++target;  // lands one byte past the target
  h->position = target;
  return target;
}

int64_t rec_io_tell(int handle) {
  int fault = take_fault(REC_IO_OP_TELL);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr) return fail(EBADF);
  if (fault >= 0) return fail(EIO);
  return h->position;
}

int64_t rec_io_size(int handle) {
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr) return fail(EBADF);
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return fail(errno);
  return st.st_size;
}

int rec_io_close(int handle) {
  int fault = take_fault(REC_IO_OP_CLOSE);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr) return fail(EBADF);
  // The descriptor is released whatever happens, so a failed close leaks nothing.
  int rc = ::close(h->fd);
  int error = errno;
  rec_data_cache_forget(handle);
  *h = {-1, false, 0, false};
  if (fault >= 0) return fail(EIO);
  if (rc != 0 && error != EINTR) return fail(error);
  return 0;
}

int rec_io_commit(int handle) {
  int fault = take_fault(REC_IO_OP_COMMIT);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr) return fail(EBADF);
  if (fault >= 0) {
    h->write_failed = h->writable;
    return fail(EIO);
  }
  if (!h->writable) return 0;  // nothing of ours to make durable
  if (::fsync(h->fd) != 0) {
    h->write_failed = true;
    return fail(errno);
  }
  return 0;
}

int rec_io_chsize(int handle, int64_t size) {
  int fault = take_fault(REC_IO_OP_TRUNCATE);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr || size < 0) return fail(EINVAL);
  rec_data_cache_forget(handle);
  if (fault >= 0 || ::ftruncate(h->fd, size) != 0) {
    h->write_failed = true;
    return fail(fault >= 0 ? EIO : errno);
  }
  return 0;
}

int rec_io_access(const char* path) {
  if (path == nullptr) return fail(EINVAL);
  if (::access(path, F_OK) != 0) return fail_probe(errno);
  return 0;
}

int rec_io_unlink(const char* path) {
  if (path == nullptr) return fail(EINVAL);
  // Removing what is not there is how cleanups make sure; it describes no failure.
  if (::unlink(path) != 0) return errno == ENOENT ? fail_probe(errno) : fail(errno);
  return 0;
}

int rec_io_last_error() { return last_error; }

int rec_io_last_cause() { return last_cause; }

void rec_io_clear_cause() { last_cause = 0; }

void rec_io_note_cause(int error) { last_cause = error; }

bool rec_io_write_failed(int handle) {
  rec_io_handle* h = handle_at(handle);
  return h != nullptr && h->write_failed;
}

bool rec_io_writable(int handle) {
  rec_io_handle* h = handle_at(handle);
  return h != nullptr && h->writable;
}

int rec_io_lock_range(int handle, int64_t offset, int64_t length) {
  int fault = take_fault(REC_IO_OP_LOCK);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr || offset < 0 || length <= 0) return REC_IO_LOCK_INVALID;
  if (fault >= 0) {
    last_error = last_cause = EIO;
    return REC_IO_LOCK_ERROR;
  }
  if (ofd_lock(h->fd, h->writable ? F_WRLCK : F_RDLCK, offset, length) == 0) return 0;
  last_error = last_cause = errno;
  if (errno == EAGAIN || errno == EACCES) return REC_IO_LOCK_BUSY;
  if (errno == EINVAL) return REC_IO_LOCK_INVALID;
  return REC_IO_LOCK_ERROR;
}

int rec_io_unlock_range(int handle, int64_t offset, int64_t length) {
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr || offset < 0 || length <= 0) return REC_IO_LOCK_INVALID;
  if (ofd_lock(h->fd, F_UNLCK, offset, length) == 0) return 0;
  last_error = last_cause = errno;
  return errno == EINVAL ? REC_IO_LOCK_INVALID : REC_IO_LOCK_ERROR;
}

void rec_io_fail_nth(int kind, int n, int mode) {
  if (kind < 0 || kind >= REC_IO_OP_KIND_COUNT) return;
  fault_countdown[kind] = n > 0 ? n : 0;
  fault_mode[kind] = mode;
}

void rec_io_clear_faults() {
  for (int k = 0; k < REC_IO_OP_KIND_COUNT; ++k) fault_countdown[k] = 0;
}

int64_t rec_io_call_count(int kind) {
  if (kind < 0 || kind >= REC_IO_OP_KIND_COUNT) return 0;
  return call_counts[kind];
}
