// Shared steps of the operations that change one record found by number, by the current record
// or through a key: deletion and recall (rec_delete_recall.cc) and rewriting (rec_rewrite.cc).
//
// A change runs between rec_begin_record_change and rec_end_record_change, which with locking on
// hold the data file's header fields (4, 20) and read them again first, so that the counts seen
// and written are the file's own. The mark write keeps deleted_count, the header on disk and the
// reuse position in step with the record's mark.
#pragma once

#include <cstdint>

// With locking on, locks the header fields region and reads the header again; *locked is 1 when
// this call recorded the lock (the end step releases it). 0, or a negative code with nothing held.
int rec_begin_record_change(int file_number, int* locked, int session);

// Releases what rec_begin_record_change took. Gives code, or the release's failure when code is
// not negative.
int rec_end_record_change(int file_number, int locked, int code, int session);

// Writes the mark of the record at address: 'd' (deleted true) or ' ' (live), seeking there first
// (seek_code when the seek misses). Then deleted_count goes up or down by one, the header is
// written (locking or flush on) or left to the close, and the reuse bookkeeping follows: a
// deletion offers the place for reuse, a recall of the record at the reuse position moves the
// position on to the next deleted record. The caller has checked that the record's mark is the
// other one. The current record in physical order is left as it was.
int rec_set_record_mark(int file_number, int32_t address, bool deleted, int seek_code,
                        int session);

// The 1-based number of the record at address: by the position mapping in a fixed-length file,
// by walking from record 1 otherwise. REC_E_BAD_RECORD_ADDRESS when no record starts there.
int rec_number_of_address(int file_number, int32_t address, int32_t* number, int session);

// The current record in physical order when it names one of the file's records (number 1 to
// record_count): its address, else REC_E_NO_CURRENT_RECORD.
int rec_current_address(int file_number, int32_t* address, int session);
