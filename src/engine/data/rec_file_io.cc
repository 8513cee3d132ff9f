// The low-level file layer: a table of handles over POSIX descriptors, each with its own
// position, positioned transfers, whole-file share locks and byte-range locks on the open file
// description (F_OFD_SETLK), write-behind runs, read memos, and the test-only fault injection.
#include "engine/data/rec_file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
  int run;             // its write-behind run (index into runs), -1 when writes go straight out
  int memo;            // its read memo (index into memos), -1 when reads go to the file
};

// A write-behind run: bytes written at [start, start + length) that have not reached the file.
// broken once a flush failed: the handle then refuses every write until the run is released.
struct write_run {
  bool in_use;
  int handle;
  bool broken;
  int broken_error;
  int64_t start;
  int32_t length;
  int32_t capacity;
  uint8_t* bytes;
  uint64_t began;  // when the hold began, counted by holds_begun: runs go out in this order
};
constexpr int WRITE_RUN_COUNT = 4;
write_run runs[WRITE_RUN_COUNT];
uint64_t holds_begun = 0;

// A read memo (rec_io_keep_reads): 4 KiB blocks of one handle's file as reads under a
// whole-file lock found them, kept current by the handle's own writes. held is how many bytes
// of the block the read that took it in gave (fewer where the file ended); block -1 is empty.
struct read_memo {
  int handle;  // -1 while the memo is free
  int64_t block[REC_IO_MEMO_BLOCKS];
  int32_t held[REC_IO_MEMO_BLOCKS];
  uint32_t last_use[REC_IO_MEMO_BLOCKS];
  uint32_t clock;
  uint8_t bytes[REC_IO_MEMO_BLOCKS][REC_IO_MEMO_BLOCK_BYTES];
};
read_memo memos[REC_IO_MEMO_COUNT];
bool memos_ready = false;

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
  for (rec_io_handle& h : handles) h = {-1, false, 0, false, -1, -1};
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

write_run* run_of(const rec_io_handle* h) { return h->run >= 0 ? &runs[h->run] : nullptr; }

// Puts count bytes written at `at` into the run: at its start when the run is empty, else at
// or inside its end (the caller checked that they fit the capacity there).
void put_in_run(write_run* r, int64_t at, const void* bytes, int32_t count) {
  if (r->length == 0) r->start = at;
  std::memcpy(r->bytes + (at - r->start), bytes, static_cast<size_t>(count));
  if (at + count - r->start > r->length) r->length = static_cast<int32_t>(at + count - r->start);
}

// Writes run i's bytes to its file in one positioned transfer (counted and faulted as a
// write): 0, or the errno of the failure.
int write_run_out(int i) {
  write_run* r = &runs[i];
  rec_io_handle* h = &handles[r->handle];
  const int fault = take_fault(REC_IO_OP_WRITE);
  int32_t want = r->length;
  int error = 0;
  if (fault == REC_IO_FAULT_FAIL) error = EIO;
  if (fault == REC_IO_FAULT_SHORT) --want;
  int32_t done = 0;
  while (error == 0 && done < want) {
    ssize_t n = ::pwrite(h->fd, r->bytes + done, static_cast<size_t>(want - done), r->start + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
    } else if (n == 0) {
      error = ENOSPC;  // the system took nothing more: a full disk
    } else {
      done += static_cast<int32_t>(n);
    }
  }
  if (error == 0 && done < r->length) error = ENOSPC;  // a short write is what a full disk gives
  r->length = 0;
  return error;
}

// Writes every run out, in the order the holds began, so that the files on disk always hold a
// state the writes passed through in that order (the records of an object before those of its
// attributes). After a run that fails, none of the later runs is written: each such run is
// broken, its handle marked failed and its read cache dropped (it may hold bytes the file never
// got). 0, or -1.
int flush_runs() {
  int order[WRITE_RUN_COUNT];
  for (int i = 0; i < WRITE_RUN_COUNT; ++i) order[i] = i;
  std::sort(order, order + WRITE_RUN_COUNT,
            [](int a, int b) { return runs[a].began < runs[b].began; });
  int error = 0;
  for (int i : order) {
    write_run* r = &runs[i];
    if (!r->in_use || r->length == 0) continue;
    const int e = error != 0 ? error : write_run_out(i);
    if (e == 0) continue;
    error = e;
    r->length = 0;
    r->broken = true;
    r->broken_error = e;
    handles[r->handle].write_failed = true;
    rec_data_cache_forget(r->handle);
  }
  return error == 0 ? 0 : fail(error);
}

// Writes the runs out when h holds bytes: 0, or -1.
int flush_run(rec_io_handle* h) {
  const write_run* r = run_of(h);
  if (r == nullptr || r->length == 0) return 0;
  return flush_runs();
}

// Ends h's hold of writes, if any: writes what the run holds and gives the run back. 0, or -1
// when that write or an earlier one sent out of the run failed or came up short.
int end_run(rec_io_handle* h) {
  if (h->run < 0) return 0;
  int rc = flush_run(h);
  write_run* r = &runs[h->run];
  if (rc == 0 && r->broken) rc = fail(r->broken_error);
  std::free(r->bytes);
  *r = {};
  h->run = -1;
  return rc;
}

// Puts the run's bytes over what a read of [at, at + got) found in the file, reading as the
// file will once the run is written: bytes between the file's end and a run that starts past
// it are the zeros of a gap. Gives the count the read then yields (at most want).
int32_t overlay_run(const write_run* r, int64_t at, char* buffer, int32_t got, int32_t want) {
  if (r == nullptr || r->length == 0) return got;
  const int64_t run_end = r->start + r->length;
  const int64_t from = at > r->start ? at : r->start;
  const int64_t to = at + want < run_end ? at + want : run_end;
  if (from >= to) {
    // No overlap; a read that ends at the file's end before the run still has the gap to give.
    if (at + got < r->start && at + want > at + got) {
      const int64_t gap_end = at + want < r->start ? at + want : r->start;
      std::memset(buffer + got, 0, static_cast<size_t>(gap_end - (at + got)));
      return static_cast<int32_t>(gap_end - at);
    }
    return got;
  }
  if (at + got < from) std::memset(buffer + got, 0, static_cast<size_t>(from - (at + got)));
  std::memcpy(buffer + (from - at), r->bytes + (from - r->start), static_cast<size_t>(to - from));
  // Past the run: the file's own bytes read above, or its end.
  const int64_t end = at + got > to ? at + got : to;
  return static_cast<int32_t>(end - at);
}

// The file's size as it will be once the run is written.
int64_t size_with_run(const rec_io_handle* h, int64_t file_size) {
  const write_run* r = run_of(h);
  if (r == nullptr || r->length == 0) return file_size;
  const int64_t run_end = r->start + r->length;
  return run_end > file_size ? run_end : file_size;
}

read_memo* memo_of(const rec_io_handle* h) { return h->memo >= 0 ? &memos[h->memo] : nullptr; }

// Ends the handle's memo, giving it back to the pool.
void drop_memo(rec_io_handle* h) {
  if (h->memo < 0) return;
  memos[h->memo].handle = -1;
  h->memo = -1;
}

// The way of m holding block, or -1.
int find_block(const read_memo* m, int64_t block) {
  for (int i = 0; i < REC_IO_MEMO_BLOCKS; ++i) {
    if (m->block[i] == block) return i;
  }
  return -1;
}

// Takes block whole into m by one transfer: its way, or -1 when the transfer failed (the read
// then goes to the file, which gives its own result).
int take_block(const rec_io_handle* h, read_memo* m, int64_t block) {
  int pick = 0;
  for (int i = 0; i < REC_IO_MEMO_BLOCKS; ++i) {
    if (m->block[i] < 0) {
      pick = i;
      break;
    }
    if (m->last_use[i] < m->last_use[pick]) pick = i;
  }
  m->block[pick] = -1;
  ssize_t n;
  do {
    n = ::pread(h->fd, m->bytes[pick], REC_IO_MEMO_BLOCK_BYTES, block * REC_IO_MEMO_BLOCK_BYTES);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  m->block[pick] = block;
  m->held[pick] = static_cast<int32_t>(n);
  return pick;
}

// Serves a read of count bytes at the handle's position from its memo, taking in the (at most
// two) blocks it spans: the count, or -1 when the memo does not hold them all (a block the file
// gave short of them: the read goes to the file, which says where it ends).
int32_t memo_read(const rec_io_handle* h, read_memo* m, char* buffer, int32_t count) {
  const int64_t at = h->position;
  const int64_t first = at / REC_IO_MEMO_BLOCK_BYTES;
  const int64_t last = (at + count - 1) / REC_IO_MEMO_BLOCK_BYTES;
  if (count <= 0 || last - first > 1) return -1;
  int32_t done = 0;
  for (int64_t b = first; b <= last; ++b) {
    int way = find_block(m, b);
    if (way < 0) way = take_block(h, m, b);
    if (way < 0) return -1;
    m->last_use[way] = ++m->clock;
    const int32_t in = static_cast<int32_t>(at + done - b * REC_IO_MEMO_BLOCK_BYTES);
    int32_t want = REC_IO_MEMO_BLOCK_BYTES - in;
    if (want > count - done) want = count - done;
    if (m->held[way] < in + want) return -1;
    std::memcpy(buffer + done, m->bytes[way] + in, static_cast<size_t>(want));
    done += want;
  }
  return done;
}

// The handle's own write of count bytes at offset reached the file: the blocks it falls in
// take the bytes (a block held short of where the write starts is dropped: the bytes between
// are not known here).
void memo_written(rec_io_handle* h, int64_t offset, const void* bytes, int32_t count) {
  read_memo* m = memo_of(h);
  if (m == nullptr || count <= 0) return;
  const auto* from = static_cast<const uint8_t*>(bytes);
  for (int i = 0; i < REC_IO_MEMO_BLOCKS; ++i) {
    if (m->block[i] < 0) continue;
    const int64_t start = m->block[i] * REC_IO_MEMO_BLOCK_BYTES;
    const int64_t lo = offset > start ? offset : start;
    const int64_t hi = std::min<int64_t>(offset + count, start + REC_IO_MEMO_BLOCK_BYTES);
    if (lo >= hi) continue;
    if (lo - start > m->held[i]) {
      m->block[i] = -1;
      continue;
    }
    std::memcpy(m->bytes[i] + (lo - start), from + (lo - offset), static_cast<size_t>(hi - lo));
    if (hi - start > m->held[i]) m->held[i] = static_cast<int32_t>(hi - start);
  }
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
  // Reads leave the access time alone where the system allows it (the file's owner): with
  // relative access times the first read after each write would otherwise write the inode.
  int fd = ::open(path, flags | O_NOATIME, 0666);
  if (fd < 0 && errno == EPERM) fd = ::open(path, flags, 0666);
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
  handles[slot] = {fd, writable, 0, false, -1, -1};
  rec_data_cache_forget(slot);
  return slot;
}

int32_t rec_io_read(int handle, void* buffer, int32_t count) {
  int fault = take_fault(REC_IO_OP_READ);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr || count < 0 || (buffer == nullptr && count > 0)) return fail(EBADF);
  if (fault == REC_IO_FAULT_FAIL) return fail(EIO);
  read_memo* m = memo_of(h);
  if (m != nullptr && fault < 0 && h->run < 0) {
    const int32_t served = memo_read(h, m, static_cast<char*>(buffer), count);
    if (served == count) {
      h->position += served;
      return served;
    }
  }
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
  done = overlay_run(run_of(h), h->position, static_cast<char*>(buffer), done, want);
  h->position += done;
  return done;
}

int32_t rec_io_write(int handle, const void* buffer, int32_t count) {
  int fault = take_fault(REC_IO_OP_WRITE);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr || count < 0 || (buffer == nullptr && count > 0)) return fail(EBADF);
  if (!h->writable) return fail(EBADF);
  write_run* r = run_of(h);
  if (r != nullptr) {
    drop_memo(h);  // held writes are not the file's yet: the memo would have to follow them
    if (r->broken) {
      h->write_failed = true;
      return fail(r->broken_error);
    }
    // A write that continues or falls inside the run joins it; any other goes out after the
    // run, and starts a new one when it fits. A faulted write must fail as it would unbuffered:
    // it goes out after the run.
    const int64_t at = h->position;
    const bool joins = r->length > 0 && at >= r->start && at <= r->start + r->length &&
                       at + count - r->start <= r->capacity;
    if (fault < 0 && !joins && r->length > 0 && flush_run(h) != 0) return -1;
    if (fault < 0 && (joins || count <= r->capacity)) {
      put_in_run(r, at, buffer, count);
      rec_data_cache_written(handle, at, buffer, count);
      h->position += count;
      return count;
    }
    if (flush_run(h) != 0) return -1;
  }
  if (fault == REC_IO_FAULT_FAIL) {
    h->write_failed = true;
    drop_memo(h);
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
      drop_memo(h);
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
  if (done < count) {
    h->write_failed = true;
    drop_memo(h);  // what the file holds past the bytes written is not known
  }
  rec_data_cache_written(handle, h->position, buffer, done);  // held blocks stay the file's
  memo_written(h, h->position, buffer, done);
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
    base = size_with_run(h, st.st_size);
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
  return size_with_run(h, st.st_size);
}

int rec_io_close(int handle) {
  int fault = take_fault(REC_IO_OP_CLOSE);
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr) return fail(EBADF);
  // Held writes go out first, and the hold ends as its release would end it: a run that
  // failed to reach the file, now or before, fails the close. The descriptor is released
  // whatever happens, so a failed close leaks nothing.
  const bool flushed = end_run(h) == 0;
  const int flush_error = last_error;
  drop_memo(h);
  int rc = ::close(h->fd);
  int error = errno;
  rec_data_cache_forget(handle);
  *h = {-1, false, 0, false, -1, -1};
  if (!flushed) return fail(flush_error);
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
  if (flush_run(h) != 0) return -1;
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
  if (flush_run(h) != 0) return -1;
  rec_data_cache_forget(handle);
  drop_memo(h);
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

int rec_io_hold_writes(int handle, int32_t capacity) {
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr || !h->writable || capacity <= 0) return fail(EINVAL);
  if (h->run >= 0) return 0;
  for (int i = 0; i < WRITE_RUN_COUNT; ++i) {
    if (runs[i].in_use) continue;
    auto* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    if (bytes == nullptr) return 0;  // no memory: the writes go straight out
    runs[i] = {true, handle, false, 0, 0, 0, capacity, bytes, ++holds_begun};
    h->run = i;
    return 0;
  }
  return 0;  // every run is taken: this handle's writes go straight out
}

int rec_io_flush_writes(int handle) {
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr) return fail(EBADF);
  if (h->run < 0) return 0;
  if (flush_run(h) != 0) return -1;
  return runs[h->run].broken ? fail(runs[h->run].broken_error) : 0;
}

int rec_io_release_writes(int handle) {
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr) return fail(EBADF);
  return end_run(h);
}

int rec_io_keep_reads(int handle) {
  rec_io_handle* h = handle_at(handle);
  if (h == nullptr) return fail(EBADF);
  if (!memos_ready) {
    for (read_memo& m : memos) m.handle = -1;
    memos_ready = true;
  }
  if (h->memo >= 0) return 0;
  for (int i = 0; i < REC_IO_MEMO_COUNT; ++i) {
    if (memos[i].handle >= 0) continue;
    read_memo& m = memos[i];
    m.handle = handle;
    m.clock = 0;
    for (int b = 0; b < REC_IO_MEMO_BLOCKS; ++b) {
      m.block[b] = -1;
      m.last_use[b] = 0;
    }
    h->memo = i;
    return 0;
  }
  return 0;  // every memo is taken: this handle's reads go to the file
}

void rec_io_forget_reads(int handle) {
  rec_io_handle* h = handle_at(handle);
  if (h != nullptr) drop_memo(h);
}

bool rec_io_keeps_reads(int handle) {
  rec_io_handle* h = handle_at(handle);
  return h != nullptr && h->memo >= 0;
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
