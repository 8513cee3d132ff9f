/* objdb record engine, index side: the engine operations on index files and their keys.
 *
 * An index file belongs to one open data file (named by its file number) and holds one to eight
 * keys, each a B-tree of fixed-size key nodes whose leaf entries point at records by record
 * address. An open index file is named by the data file's file number and an index number 0-4,
 * a key by its key number 0 to key count - 1. Every operation returns 0 or a non-negative number
 * on success and a negative result code on failure; the session number comes last. */
#ifndef OBJDB_REC_INDEX_H
#define OBJDB_REC_INDEX_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* ---- Key descriptors ------------------------------------------------------------------------
 * The caller describes each key of a new index file with one key descriptor of
 * REC_KEY_DESCRIPTOR_BYTES bytes; the descriptors lie back to back with no gap, and every field
 * follows the previous one with no gap (offsets below, integers little-endian). */
#define REC_KEY_DESCRIPTOR_BYTES 107
#define REC_KD_CAPACITY 0     /* uint32: 0, or half the wanted node capacity; receives C */
#define REC_KD_TYPES 4        /* 20 chars: part type letters */
#define REC_KD_WIDTHS 24      /* 20 x uint16: part widths (given for 's', written otherwise) */
#define REC_KD_OFFSETS 64     /* 20 x uint16: offset of each part in the record */
#define REC_KD_PART_COUNT 104 /* int16: parts in use, 1-20 */
#define REC_KD_POSITIONED 106 /* char: 'y'/'Y' positioned key, 'n'/'N' not */

/* ---- Index files ------------------------------------------------------------------------- */

/* Creates the index file at path for open data file file_number with key_count keys described
 * by key_descriptors (written back: effective capacities, widths of fixed-width parts, flags in
 * lower case), opens it and returns its index number. */
OBJDB_API int rec_create_index_file(int file_number, const char* path, int key_count,
                                    unsigned char* key_descriptors, int session);

/* Opens the existing index file at path for data file file_number and returns its index
 * number. positioned_flags holds one letter y/Y/n/N per key; capitals are lower-cased in place. */
OBJDB_API int rec_open_index_file(int file_number, const char* path, char* positioned_flags,
                                  int session);

/* Closes one index file, writing its key headers first when keys were inserted and locking is
 * off. 0. */
OBJDB_API int rec_close_index_file(int file_number, int index_number, int session);

/* ---- Key reads --------------------------------------------------------------------------- */

/* Exact lookup by packed key (part values in part order, each its full width); reads the record
 * into record and sets *deleted to 1 when it is marked deleted, else 0. */
OBJDB_API int rec_read_key(int file_number, int index_number, int key_number,
                           const void* packed_key, void* record, int* deleted, int session);

/* Exact lookup without reading the record: the record address of the first matching entry. */
OBJDB_API int rec_find_key(int file_number, int index_number, int key_number,
                           const void* packed_key, int32_t* record_address, int session);

/* Position on the first / last entry in key order and read its record. */
OBJDB_API int rec_read_first_key(int file_number, int index_number, int key_number,
                                 void* record, int* deleted, int session);
OBJDB_API int rec_read_last_key(int file_number, int index_number, int key_number,
                                void* record, int* deleted, int session);

/* Move a positioned key one entry forwards / backwards in key order and read its record. */
OBJDB_API int rec_read_next_key(int file_number, int index_number, int key_number,
                                void* record, int* deleted, int session);
OBJDB_API int rec_read_prev_key(int file_number, int index_number, int key_number,
                                void* record, int* deleted, int session);

/* The same reads with the capacity of record in bytes: a record body longer than capacity is
 * refused before it is read (the forms above trust the buffer to hold any body). */
OBJDB_API int rec_read_key_n(int file_number, int index_number, int key_number,
                             const void* packed_key, void* record, int32_t capacity, int* deleted,
                             int session);
OBJDB_API int rec_read_first_key_n(int file_number, int index_number, int key_number,
                                   void* record, int32_t capacity, int* deleted, int session);
OBJDB_API int rec_read_last_key_n(int file_number, int index_number, int key_number,
                                  void* record, int32_t capacity, int* deleted, int session);
OBJDB_API int rec_read_next_key_n(int file_number, int index_number, int key_number,
                                  void* record, int32_t capacity, int* deleted, int session);
OBJDB_API int rec_read_prev_key_n(int file_number, int index_number, int key_number,
                                  void* record, int32_t capacity, int* deleted, int session);

/* ---- Key insertion and removal ----------------------------------------------------------- */

/* Adds the entry of the record at record_address (part values taken at their part offsets in
 * record) to the key, splitting nodes as needed; the key is left positioned on the new entry. */
OBJDB_API int rec_insert_key(int file_number, int index_number, int key_number,
                             const void* record, int32_t record_address, int session);

/* Takes the entry of the record at record_address out of its leaf: 0 removed, 1 no such entry. */
OBJDB_API int rec_remove_key(int file_number, int index_number, int key_number,
                             const void* record, int32_t record_address, int session);

/* The same with the length of record in bytes: a key part that does not lie wholly inside the
 * record gives a negative code before anything is read or written. */
OBJDB_API int rec_insert_key_n(int file_number, int index_number, int key_number,
                               const void* record, int32_t record_length, int32_t record_address,
                               int session);
OBJDB_API int rec_remove_key_n(int file_number, int index_number, int key_number,
                               const void* record, int32_t record_length, int32_t record_address,
                               int session);

/* Checks file number, index number and, when check_key is non-zero, the key number. 0. */
OBJDB_API int rec_check_key(int file_number, int index_number, int key_number, int check_key,
                            int session);

/* ---- Index build and further key reads ---------------------------------------------------- */

/* Creates an index file over the records of the open data file file_number, as
 * rec_create_index_file does, and inserts the keys of every record, deleted ones included, in
 * physical order. record must hold the longest record of the data file. Gives the index number
 * of the new index file, left open; a failed build leaves no file at path. */
OBJDB_API int rec_build_index_file(int file_number, const char* path, int key_count,
                                   unsigned char* key_descriptors, void* record, int session);

/* Reads the record at the current entry of a positioned key again; the position stays. */
OBJDB_API int rec_read_current_key(int file_number, int index_number, int key_number,
                                   void* record, int* deleted, int session);

/* Exact lookup on the first part_count parts of the key (packed in full width), the last of
 * them compared over its first prefix_length bytes when it is a text part; positions the key
 * on the first such entry in key order and reads its record. */
OBJDB_API int rec_read_partial_key(int file_number, int index_number, int key_number,
                                   const void* packed_key, int part_count, int prefix_length,
                                   void* record, int* deleted, int session);

/* Positions the key on the entry equal to the first part_count parts of packed_key, else on
 * the nearest entry below it, and reads its record: 0 equal, 1 nearest below, 2 nothing lies
 * below (positioned on the key's first entry), negative on failure. */
OBJDB_API int rec_read_nearest_key(int file_number, int index_number, int key_number,
                                   const void* packed_key, int part_count, int prefix_length,
                                   void* record, int* deleted, int session);

/* The same build and reads with the capacity of record in bytes: a record body longer than
 * capacity is refused before it is read (the forms above trust the buffer to hold any body). */
OBJDB_API int rec_build_index_file_n(int file_number, const char* path, int key_count,
                                     unsigned char* key_descriptors, void* record,
                                     int32_t capacity, int session);
OBJDB_API int rec_read_current_key_n(int file_number, int index_number, int key_number,
                                     void* record, int32_t capacity, int* deleted, int session);
OBJDB_API int rec_read_partial_key_n(int file_number, int index_number, int key_number,
                                     const void* packed_key, int part_count, int prefix_length,
                                     void* record, int32_t capacity, int* deleted, int session);
OBJDB_API int rec_read_nearest_key_n(int file_number, int index_number, int key_number,
                                     const void* packed_key, int part_count, int prefix_length,
                                     void* record, int32_t capacity, int* deleted, int session);

#endif
