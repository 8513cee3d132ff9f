// The call hold: with locking on, one call of the object layer takes one whole-file lock of each
// data file it names and of each of their open index files before it starts, and gives them
// back when it ends. Every region the engine locks during the call lies inside one of them, so
// it is recorded as covered and costs no system call; and since no other process that follows
// the locking protocol can change those files while the hold lasts, what the engine read under
// the hold stays what the files hold until it ends: the data file headers, the index files'
// ends and key headers, and the key nodes the node cache took in.
//
// Lock order and waiting: the hold asks for its locks data file by data file, each data file
// before its index files in index number order, each without waiting. When one is refused,
// everything taken so far is given back, and after a pause the whole set is asked for again;
// the hold never waits while holding a lock, so it cannot deadlock with another process, however
// that one orders its locks. After REC_HOLD_WAIT_MS of refusals the call runs without a hold,
// with the per-region locks of the protocol (which wait and give their own codes).
#pragma once

#include <cstdint>

constexpr int REC_HOLD_WAIT_MS = 2000;

// Takes a hold over the open data files file_numbers[0..count) (at most REC_HOLD_FILE_COUNT;
// files that are not open are passed by) and their open index files. 1 when a hold is in
// force, 0 when none was taken: locking off, a hold already in force (the outer one covers),
// nothing open, or the locks refused past the wait.
int rec_hold_files(const int* file_numbers, int count, int session);
// Ends the hold in force, if any: releases the locks it recorded that are still recorded (a file
// closed meanwhile took its locks with it) and forgets what was read under it. 0, or the code of
// the first failing unlock (every other lock is still released).
int rec_release_hold(int session);

// rec_lock_region's lock (mode 1) with a single attempt at the platform lock: a region another
// process holds gives REC_E_LOCK_DENIED at once.
int rec_try_lock_region(int handle, int file_number, int lock_class, int32_t offset,
                        int32_t length, int session);
