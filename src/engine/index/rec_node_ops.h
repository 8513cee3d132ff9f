// The in-buffer steps of key insertion and removal: forming empty nodes, placing an entry in a
// leaf, splitting a full leaf, placing a separator in a branch copy and splitting a branch.
//
// These work on node buffers only and never touch a file; rec_key_insert.cc writes the nodes
// they form. Every step stays inside the node (N bytes) or, for a branch copy with one entry too
// many, inside the split buffer (N + 4 bytes).
#pragma once

#include <cstdint>

#include "engine/index/index_file_format.h"

// Extra bytes of the split buffer beyond one node: room for one more pointer.
constexpr int REC_SPLIT_EXTRA = 4;

// Makes n consecutive slots from start empty entries (pointer -1, key bytes zero).
void rec_clear_entries(uint8_t* start, int entry_size, int n);

// Makes node an empty node of the given kind: every slot empty, spare bytes zero, count 0.
void rec_node_format(const rec_key_header& h, uint8_t* node, uint8_t kind);

// Places the entry of a record at position p of a leaf holding n entries (n < C): slots p to
// C - 2 move one slot right, slot p gets the record address and the key bytes; count n + 1.
void rec_leaf_place(const rec_key_header& h, uint8_t* leaf, int p, int n, const uint8_t* record,
                    int32_t record_address);

// Splits a full leaf for an entry going to position p: slots e to C - 1 move to the start of
// right (an empty leaf afterwards holding them) and become empty in left. Gives e, the number of
// entries left keeps: C/2 + 1 when p >= C/2 + 1, else C/2. Counts are left to the caller.
int rec_leaf_split(const rec_key_header& h, uint8_t* left, uint8_t* right, int p);

// Places separator (L bytes) as the key of slot q of a branch copy and pointer as the pointer of
// slot q + 1; the key of slot q and everything after it up to the pointer of slot C - 1 move one
// slot right. The copy must have N + 4 bytes. The count is left to the caller.
void rec_branch_place(const rec_key_header& h, uint8_t* copy, int q, const uint8_t* separator,
                      int32_t pointer);

// Splits a branch copy holding C - 1 keys and C pointers at i = C/2 (rounded up): left takes
// slots 0 to i - 1 with no last child (count i); copy itself becomes the right half, keys i to
// C - 2 and pointers i to C - 1 moved to its start (count C - i - 1, kind 'b'). left must hold
// the original branch (its trailer is kept).
void rec_branch_split(const rec_key_header& h, uint8_t* left, uint8_t* copy);

// The first slot of the right half of a split branch, C/2 rounded up.
inline int rec_branch_split_point(const rec_key_header& h) { return (h.capacity + 1) / 2; }

// Removes the entry at position p of a leaf of n entries: later slots move one left, slot n - 1
// becomes empty, count n - 1.
void rec_leaf_take(const rec_key_header& h, uint8_t* leaf, int p, int n);
