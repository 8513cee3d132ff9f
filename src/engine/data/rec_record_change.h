// Shared steps of the operations that change one record found by number, by the current record
// or through a key: deletion and recall (rec_delete_recall.cc) and rewriting (rec_rewrite.cc).
//
// A change runs between rec_begin_record_change and rec_end_record_change, which with locking on
// hold the data file's header fields (4, 20) and read them again first, so that the counts seen
// and written are the file's own; a change at a key's current entry runs between
// rec_begin_entry_change and rec_end_entry_change, which hold the key walk instead. The mark
// write keeps deleted_count, the header on disk and the reuse position in step with the record's
// mark.
#pragma once

#include <cstdint>

#include "engine/index/index_file_format.h"

// With locking on, locks the header fields region and reads the header again; *locked is 1 when
// this call recorded the lock (the end step releases it). 0, or a negative code with nothing held.
int rec_begin_record_change(int file_number, int* locked, int session);

// The three ways a change finds its record, each after rec_begin_record_change: the current
// record in physical order (no_current_code when there is none), record number `number`, or the
// record an exact lookup of key_value finds (key_number checked and key_value present first).
// The record's address, or a code; *locked says what rec_end_record_change releases, so the
// caller ends the change whatever the result.
int rec_begin_current_change(int file_number, int no_current_code, int* locked, int32_t* address,
                             int session);
int rec_begin_number_change(int file_number, int32_t number, int* locked, int32_t* address,
                            int session);
int rec_begin_value_change(int file_number, int index_number, int key_number,
                           const void* key_value, int* locked, int32_t* address, int session);

// What a change of the record at a key's current entry holds: with locking on, the key walk's
// locks of the header fields and the index.
struct rec_entry_hold {
  bool locking;
  int header_lock;
  int index_lock;
};

// Checks that key_number has a current entry, with locking on locks the key walk, then gives the
// address of the record at the entry. A code otherwise; hold says what rec_end_entry_change
// releases, so the caller ends the change whatever the result.
int rec_begin_entry_change(int file_number, int index_number, int key_number,
                           rec_entry_hold* hold, int32_t* address, int session);
// Releases what rec_begin_entry_change took. Gives code, or the release's failure when code is
// not negative.
int rec_end_entry_change(int file_number, int index_number, const rec_entry_hold& hold, int code,
                         int session);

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

// Makes the record at address, record number `number`, the current record in physical order.
void rec_make_current(int file_number, int32_t number, int32_t address, int session);

// The address of the record at the current entry of key_number.
int rec_entry_address(int file_number, int index_number, int key_number, int32_t* address,
                      int session);

// Every part of the key lies inside a record of length bytes.
bool rec_key_inside(const rec_key_header& h, int32_t length);
