// Key insertion with leaf and branch splits and growth of a new root, and key removal from a
// leaf (the operations themselves are declared in include/objdb/rec_index.h).
#pragma once

#include <cstdint>

#include "engine/index/index_file_format.h"

// Inserts the entry of record (at record_address) into the leaf held in node at position p,
// which holds count entries and lies at node_address, and writes the leaf.
int rec_leaf_insert(int file_number, int index_number, int key_number, uint8_t* node,
                    int position, int count, int32_t node_address, const void* record,
                    int32_t record_address, int session);

// Places separator and the pointer that follows it at position of a branch copy (N + 4 bytes).
int rec_branch_insert(int file_number, int index_number, int key_number, int position,
                      int entry_size, uint8_t* branch_copy, const uint8_t* separator,
                      int32_t pointer, int session);

// Writes the nodes a split left unwritten when one of its writes failed (top first), so that
// the index file holds the whole split again. 0 when nothing is left (or nothing was), else the
// failing write's code with the rest still kept. With locking on, or once the tree was started
// again (compaction), they are dropped instead: they would overwrite newer nodes.
int rec_finish_split(int file_number, int index_number, int session);
