/* objdb record engine, further record operations: reads in physical order by number and
 * backwards, the current record and key positions, deletion and recall of records found in four
 * ways, rewriting a record in place or with its keys moved, and a text normaliser.
 *
 * They follow the conventions of the data side (objdb/rec_data.h): the session comes last, 0 (or
 * a number named below) means success and a negative code names the failing step. With locking
 * on the header fields are read again before they are used and written at once after a change;
 * with locking off a changed header is written by the close (or at once with the flush option).
 * Deletion and recall only change a record's mark: its key entries stay in every index file, so a
 * deleted record is still met by its keys and a recalled one is found by them again. */
#ifndef OBJDB_REC_RECORD_OPS_H
#define OBJDB_REC_RECORD_OPS_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* ---- Reads and positions in physical order -----------------------------------------------
 * The reads put the record body into buffer, set *deleted to 1 for a record marked deleted and
 * 0 otherwise, and make the record read the current record in physical order. The buffer must
 * hold the body; the _n forms take its capacity and refuse a longer body before reading it. */

/* Finds record number (1 to record_count): by the position mapping in a fixed-length file, else
 * by walking from record 1. Gives its address, deleted flag and body length; reads no body. */
OBJDB_API int rec_locate_record(int file_number, int32_t number, int32_t* address, int* deleted,
                                int32_t* length, int session);
/* rec_locate_record, then reads that record. */
OBJDB_API int rec_read_by_number(int file_number, int32_t number, void* buffer, int* deleted,
                                 int session);
/* Reads the current record again. */
OBJDB_API int rec_read_current(int file_number, void* buffer, int* deleted, int session);
/* Fixed-length files only; needs a current record: reads record record_count. */
OBJDB_API int rec_read_last(int file_number, void* buffer, int* deleted, int session);
/* Fixed-length files only: steps the current record back by one and reads it. */
OBJDB_API int rec_read_previous(int file_number, void* buffer, int* deleted, int session);

OBJDB_API int rec_read_by_number_n(int file_number, int32_t number, void* buffer,
                                   int32_t capacity, int* deleted, int session);
OBJDB_API int rec_read_current_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                                 int session);
OBJDB_API int rec_read_last_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                              int session);
OBJDB_API int rec_read_previous_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                                  int session);

/* Number of the current record, and its record header's body length and deleted flag. */
OBJDB_API int rec_current_record_info(int file_number, int32_t* number, int* deleted,
                                      int32_t* length, int session);

/* Makes the record at the current entry of a positioned key the current record in physical
 * order and gives its number. */
OBJDB_API int rec_position_on_key(int file_number, int index_number, int key_number,
                                  int32_t* number, int session);

/* Reads the current record into record, builds its key value for the key in key_value (the key
 * parts in order, each its full width, then the record's address as 4 bytes: key length bytes)
 * and positions the key on that record's entry. Gives the current record number; the result is
 * 0 when the entry was found and 1 when the key holds no entry of the record (the key then has
 * no current entry). The _n form takes the capacity of record. */
OBJDB_API int rec_position_key_on_current(int file_number, int index_number, int key_number,
                                          void* record, void* key_value, int32_t* number,
                                          int session);
OBJDB_API int rec_position_key_on_current_n(int file_number, int index_number, int key_number,
                                            void* record, int32_t capacity, void* key_value,
                                            int32_t* number, int session);

/* ---- Deletion and recall -----------------------------------------------------------------
 * A deletion marks the record 'd' and counts it in deleted_count; a recall marks it live again
 * and takes it off the count. A record already in the asked state is refused with the form's own
 * code and nothing changes. The by-number forms make the record the current record. */

/* The current record in physical order. */
OBJDB_API int rec_delete_current(int file_number, int session);
OBJDB_API int rec_recall_current(int file_number, int session);
/* Record number. */
OBJDB_API int rec_delete_by_number(int file_number, int32_t number, int session);
OBJDB_API int rec_recall_by_number(int file_number, int32_t number, int session);
/* The record found by an exact lookup of key_value (the part values packed in full width). */
OBJDB_API int rec_delete_by_key_value(int file_number, int index_number, int key_number,
                                      const void* key_value, int session);
OBJDB_API int rec_recall_by_key_value(int file_number, int index_number, int key_number,
                                      const void* key_value, int session);
/* The record at the current entry of a positioned key (deletion there is rec_delete_record). */
OBJDB_API int rec_recall_record(int file_number, int index_number, int key_number, int session);

/* ---- Rewriting ---------------------------------------------------------------------------
 * new_record is the new body, length its length (a fixed-length file takes record_length), old
 * a buffer of length bytes for the old record. When no key part of any key of any open index
 * file changes, the new body is written over the old record at its address: result 0. When a
 * key part changes and key_change is 0 the result is REC_E_KEYS_DIFFER and nothing changes; with
 * key_change 1 or 2 the old record is deleted and the new one written with its keys
 * (rec_write_record, checking mode for 1, immediate for 2): result 1. A write that is refused
 * (checking mode: the key exists) takes back the deletion. A deleted record is not rewritten. */

/* Compares the record at address with new_record: 0 when no key part differs, a negative code
 * when the length differs or a key part does. The old record is read into old when index files
 * are open. */
OBJDB_API int rec_compare_keys(int file_number, int32_t address, const void* new_record,
                               int32_t length, void* old, int session);

/* The current record in physical order. */
OBJDB_API int rec_rewrite_current(int file_number, void* new_record, int32_t length, void* old,
                                  int key_change, int session);
/* The record at the current entry of a positioned key. */
OBJDB_API int rec_rewrite_record(int file_number, int index_number, int key_number,
                                 void* new_record, int32_t length, void* old, int key_change,
                                 int session);
/* Record number; with equal keys it becomes the current record. */
OBJDB_API int rec_rewrite_by_number(int file_number, int32_t number, void* new_record,
                                    int32_t length, void* old, int key_change, int session);
/* The record found by an exact lookup of key_value. */
OBJDB_API int rec_rewrite_by_key_value(int file_number, int index_number, int key_number,
                                       const void* key_value, void* new_record, int32_t length,
                                       void* old, int key_change, int session);

/* ---- Text ----------------------------------------------------------------------------------
 * Copies source to target and edits the copy by the bits of an 8-bit mask, in this order: 1 drop
 * every blank, 2 keep only letters and blanks, 4 keep only digits and blanks, 8 drop leading
 * blanks, 16 drop trailing blanks, 32 shorten runs of blanks to one, 64 upper case, 128 lower
 * case (letters A-Z and a-z only). The result is never longer than the source, so target must
 * hold the source with its zero byte; the _n form refuses a source that does not fit capacity
 * bytes. 0. */
OBJDB_API int rec_normalize_text(char* target, const char* source, int mask);
OBJDB_API int rec_normalize_text_n(char* target, int32_t capacity, const char* source, int mask);

#endif
