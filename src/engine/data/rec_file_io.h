// The engine's low-level file layer: small integer handles over POSIX files, in byte mode.
//
// Each handle keeps its own file position; reads and writes move bytes with one positioned
// transfer (pread/pwrite) at that position and advance it, so a seek or a tell costs no system
// call. Transfers return the count actually moved (short at the end of the file) and -1 on
// failure. Handles are small non-negative numbers that fit an int16.
//
// Share modes are built from whole-file advisory locks held on the handle's open file
// description: a handle opened with REC_IO_DENY_READ_WRITE keeps every other open of the file
// out, one opened with REC_IO_DENY_WRITE keeps other writers out. An open that conflicts fails
// (-1, rec_io_last_error() EACCES). Byte-range locks for region locking use the same mechanism.
//
// A handle can hold its writes for a while (rec_io_hold_writes): consecutive writes gather in
// one bounded run in memory and reach the file in one transfer when a write falls outside the
// run or does not fit it, and when the hold ends, the file is committed, cut or closed. Runs go
// out together, in the order their holds began, so the files on disk pass through the states
// the writes would have given them in that order. Reads and
// the file's size see the held bytes as if they were in the file. A run that fails to reach the
// file fails the call that sent it out (the handle's writes then fail until the hold ends, whose
// release fails too). Only for files whose loss a failure or a kill may cause: the file of a
// work that is undone or repaired as a whole.
//
// For tests the layer can be told to fail or shorten the n-th call of one kind
// (rec_io_fail_nth); that state is process-global and exists for tests only.
#pragma once

#include <cstdint>

constexpr int REC_IO_MAX_HANDLES = 256;  // handles 0-255 (int16-compatible)
constexpr int REC_IO_MEMO_COUNT = 4;           // handles that keep reads at once (one per held data file)
constexpr int REC_IO_MEMO_BLOCKS = 8;          // blocks a read memo holds
constexpr int32_t REC_IO_MEMO_BLOCK_BYTES = 4096;

// Access of rec_io_open.
constexpr int REC_IO_READ_ONLY = 0;
constexpr int REC_IO_READ_WRITE = 1;
constexpr int REC_IO_CREATE = 2;    // or-ed with REC_IO_READ_WRITE: create when missing
constexpr int REC_IO_EXCLUSIVE = 4; // or-ed with REC_IO_CREATE: fail when the path exists

// Share mode of rec_io_open: what the open denies to other opens of the same file.
constexpr int REC_IO_DENY_NONE = 0;
constexpr int REC_IO_DENY_WRITE = 1;
constexpr int REC_IO_DENY_READ_WRITE = 2;

// Whence of rec_io_seek.
constexpr int REC_IO_SEEK_SET = 0;
constexpr int REC_IO_SEEK_CUR = 1;
constexpr int REC_IO_SEEK_END = 2;

// Results of rec_io_lock_range / rec_io_unlock_range besides 0.
constexpr int REC_IO_LOCK_BUSY = -1;     // another open file description holds a conflicting lock
constexpr int REC_IO_LOCK_INVALID = -2;  // bad range or handle
constexpr int REC_IO_LOCK_ERROR = -3;    // any other failure

// Opens path; new files get read and write permission less the umask. Reads through the handle
// leave the file's access time alone where the system allows it (files this process owns).
// Returns a handle or -1.
int rec_io_open(const char* path, int access, int share);
// Reads up to count bytes at the handle's position; returns the count read, or -1.
int32_t rec_io_read(int handle, void* buffer, int32_t count);
// Writes count bytes at the handle's position; returns the count written, or -1.
int32_t rec_io_write(int handle, const void* buffer, int32_t count);
// Moves the position; returns the new position, or -1 leaving the position as it was.
int64_t rec_io_seek(int handle, int64_t offset, int whence);
// The handle's position, or -1 for a bad handle.
int64_t rec_io_tell(int handle);
// The file's size, or -1.
int64_t rec_io_size(int handle);
// Closes the handle (its locks go with it); 0 or -1. A handle that holds writes writes them
// first and fails the close, as rec_io_release_writes would fail, when a run of them did not
// reach the file (the descriptor is closed all the same).
int rec_io_close(int handle);
// Duplicate-and-close commit: makes the file's data and size durable. 0 or -1.
int rec_io_commit(int handle);
// Sets the file's size (cut or extend with zeros); the position stays. 0 or -1.
int rec_io_chsize(int handle, int64_t size);
// 0 when path exists, -1 when not.
int rec_io_access(const char* path);
// Removes path; 0 or -1.
int rec_io_unlink(const char* path);
// errno of the last failing call of this layer.
int rec_io_last_error();
// errno behind the last failed (or short: ENOSPC) file operation of the process, 0 when none
// failed since rec_io_clear_cause. Existence probes (rec_io_access, removing a missing file)
// leave it alone: they describe no fault.
int rec_io_last_cause();
// Forgets the cause, so the next failure is the one described.
void rec_io_clear_cause();
// Records error as the cause: for the few files opened past this layer (marks, headers).
void rec_io_note_cause(int error);
// True when the handle was opened for writing.
bool rec_io_writable(int handle);
// True when a write, size change or commit of the handle failed or moved fewer bytes than asked
// since it was opened: what the file holds may be short of what its user believes written.
bool rec_io_write_failed(int handle);
// Holds the handle's writes in a run of capacity bytes, taken now and given back when the hold
// ends (rec_io_release_writes or rec_io_close). 0, also when no memory or no run is left (the
// writes then go straight out); -1 for a bad handle or capacity.
int rec_io_hold_writes(int handle, int32_t capacity);
// Writes what the handle holds (and what every other hold holds, in the order the holds began),
// keeping the hold: 0, or -1 when that write or an earlier one of the handle's failed.
int rec_io_flush_writes(int handle);
// Writes what the handle holds and ends the hold: 0, or -1 when that write or an earlier one
// sent out of the run failed or came up short.
int rec_io_release_writes(int handle);

// Keeps the handle's reads in a read memo from now until rec_io_forget_reads (or the close or
// a size change): a read that lies within two 4 KiB blocks is served from the blocks the memo
// holds, each taken in whole by one transfer the first time a read needs it, and the handle's
// own writes go into the blocks they cover. Only for a file no other process can change
// meanwhile (one held under a whole-file lock): the memo never asks the file again. A read the
// memo cannot serve whole (a block the file gave short, a longer read, a handle that holds
// writes) goes to the file. At most REC_IO_MEMO_COUNT handles keep reads at a time; past them,
// and for a bad handle, reads go to the file as before. 0, or -1 for a bad handle.
int rec_io_keep_reads(int handle);
// Ends the handle's read memo, if any.
void rec_io_forget_reads(int handle);
// True while the handle keeps its reads in a memo.
bool rec_io_keeps_reads(int handle);

// Byte-range lock of [offset, offset + length) on the handle, exclusive for writable handles and
// shared for read-only ones; one attempt, no waiting. 0 or a REC_IO_LOCK_* code.
int rec_io_lock_range(int handle, int64_t offset, int64_t length);
// Releases [offset, offset + length) of the handle's locks. 0 or a REC_IO_LOCK_* code.
int rec_io_unlock_range(int handle, int64_t offset, int64_t length);

// ---- Fault injection (tests only) ------------------------------------------------------------
enum rec_io_kind {
  REC_IO_OP_OPEN = 0,
  REC_IO_OP_READ,
  REC_IO_OP_WRITE,
  REC_IO_OP_SEEK,
  REC_IO_OP_TELL,
  REC_IO_OP_TRUNCATE,
  REC_IO_OP_CLOSE,
  REC_IO_OP_COMMIT,
  REC_IO_OP_LOCK,
  REC_IO_OP_KIND_COUNT
};
constexpr int REC_IO_FAULT_FAIL = 0;   // the call fails (-1)
constexpr int REC_IO_FAULT_SHORT = 1;  // a read or write moves one byte less than asked, a seek
                                       // lands one byte past the target; other kinds fail

// Makes the n-th call (1 = the next one) of kind fail or come back short. One pending fault per
// kind; n 0 cancels the kind's fault. A closed handle is closed even when its close "fails".
void rec_io_fail_nth(int kind, int n, int mode);
// Cancels every pending fault.
void rec_io_clear_faults();
// Calls of kind made so far (counted whether or not they failed).
int64_t rec_io_call_count(int kind);
