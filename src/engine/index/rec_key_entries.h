// The entries of one key in key order without their records: a walk over the key's nodes, depth
// first, that hands each leaf entry's key value and record pointer to a visitor and judges on
// its way whether a lookup by key value finds every entry it met. Besides, the key value of a
// data file's current record, built as its entry is built. An integrity walk compares the two
// sides without a lookup per record.
#pragma once

#include <cstdint>

// Gets the L key bytes of one entry (the part values, then the record address they were built
// with) and the entry's record pointer, in key order.
using rec_entry_visit = void (*)(void* context, const uint8_t* key_value, int32_t pointer);

// What a walk over a key's entries found besides its entries.
struct rec_entry_walk_result {
  int64_t entries;  // leaf entries met
  // Every entry lies above the separator before its subtree and not above the one after it,
  // the separators of each branch ascend and the leaf entries do not descend: a lookup by an
  // entry's key value descends to it. False also where a branch has a missing child before its
  // last slot, or for keys with float parts (their compare has a tolerance).
  bool searchable;
  int64_t descending;   // leaf entries lower than the entry before them
  int64_t astray;       // entries whose pointer is not the address in their key value
};

// The key length L of key key_number: its part widths and the 4 address bytes. Negative code
// when the key cannot be reached.
int rec_key_value_length(int file_number, int index_number, int key_number, int session);

// The most entries key key_number can hold in the nodes the index file holds: a walk that meets
// more follows pointers that lead back into the tree. Negative code when the key cannot be
// reached.
int64_t rec_key_entry_bound(int file_number, int index_number, int key_number, int session);

// Walks key key_number of an open index file in key order, reading each node once and no
// record, and calls visit (may be null) for every leaf entry. The number of nodes read is
// bounded by the nodes the file holds, so a damaged tree whose pointers lead back into it ends
// with a code. With locking on the key is read again and the walk holds the index file's walk
// locks throughout. 0, or a negative code (result holds what was found up to there).
int rec_walk_key_entries(int file_number, int index_number, int key_number, rec_entry_visit visit,
                         void* context, rec_entry_walk_result* result, int session);

// The address of the data file's current record in physical order, read from no file. In a
// walk in physical order the records lie back to back, each its header and its body, so the
// distance to the next record's address gives a record's body length without a read.
// 0, or REC_E_NO_CURRENT_RECORD.
int rec_current_record_address(int file_number, int32_t* address, int session);
// The bytes of a record header in a data file (its mark and body length).
int rec_record_header_bytes();

// Builds into key_value (L bytes) the key value of the record at address whose body (length
// bytes) is in record, as its entry in key key_number holds it. 0, REC_E_RECORD_TOO_SHORT when
// a key part does not lie inside the body, or another negative code.
int rec_key_value_of_record(int file_number, int index_number, int key_number, const void* record,
                            int32_t length, int32_t address, uint8_t* key_value, int session);
