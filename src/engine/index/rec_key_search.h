// Searching and walking keys: the session path, the descent from the root copy to a leaf, and
// the shared steps of exact lookup, first/last and next/previous (the reads themselves are in
// include/objdb/rec_index.h).
//
// The session path holds the addresses of the branches above the node a descent reached,
// nearest first, ended by -1; a positioned key saves it with its current entry so that a walk
// step can climb from its leaf without a new descent.
#pragma once

#include <cstdint>

#include "engine/index/rec_index_access.h"

// Result of rec_descend when a -1 pointer stood where a child was expected.
constexpr int REC_DESCENT_NO_CHILD = 2;

// Session path: slot -1 pushes / pops at the front, any other slot (0-49) writes / reads it.
int rec_path_put(const int32_t* address, int slot, int session);
// Number of branches in a path: its entries before the first -1.
int rec_path_depth(const int32_t* path);
int rec_path_get(int32_t* address, int slot, int session);

// Prepares a descent: node buffer (shared for keys that are not positioned) := root copy,
// current entry -1, session path empty; address := root address.
int rec_start_at_root(int file_number, int index_number, int key_number, int32_t* address,
                      int session);

// Goes to the child in `slot` of the branch in the node buffer: result 1 for a -1 pointer,
// otherwise the child is read into the node buffer, address and count given, result 0.
int rec_node_descend(int file_number, int index_number, int key_number, int slot,
                     int32_t* address, int* result, int* count, int session);

// The descent: 0 found at position, 1 not found (position where the value belongs; also for a
// -1 pointer on the way), -1 in mode 'p' for the first higher entry; negative on failure.
int rec_search_key(int file_number, int index_number, int key_number, const void* value,
                   int32_t record_address, int32_t* leaf_address, int* position, int* count,
                   char mode, int session);

// The descent on a looked-up key: as rec_search_key, but a -1 pointer gives
// REC_DESCENT_NO_CHILD. With follow, a value higher than every entry of its leaf while the
// separator above equals it is looked for at the start of the next leaf too (a removal may have
// taken the entry that separator was copied from); insertion does not follow, so that it places
// its entry where the separators lead. The leaf reached is left in the key's node buffer;
// with leaf_view it is not copied there when it lies elsewhere (the root copy, the node cache):
// *leaf_view then points at it, valid until the next node transfer of the index file (a
// lookup that only takes one pointer from the leaf saves the copy).
int rec_descend(const rec_key_ctx& c, const uint8_t* value, int32_t record_address, char mode,
                int32_t* leaf_address, int* position, int* count, bool follow,
                const uint8_t** leaf_view = nullptr);

// rec_check_key with key check, then REC_E_NO_POSITION unless the key is positioned and has a
// current entry; gives the count of its node buffer and the address of its first key bytes.
int rec_check_position(int file_number, int index_number, int key_number, int* count,
                       uint8_t** first_key, int session);

// Re-reads the key headers of the index file and the key's root copy.
int rec_reload_key(int file_number, int index_number, int key_number, int session);

// Locks around a walk step (locking on): the data file's header fields, the record_count check
// and the whole index file; gives the index lock flag, the header lock flag in *header_lock.
int rec_lock_key_walk(int file_number, int index_number, int key_number, int* header_lock,
                      int session);
int rec_unlock_key_walk(int file_number, int index_number, int header_lock, int index_lock,
                        int session);

// First ('f') or last ('l') entry in key order, with its record read (capacity < 0: unchecked).
int rec_read_end_key(int file_number, int index_number, int key_number, char which,
                     void* record, int32_t capacity, int* deleted, int session);
