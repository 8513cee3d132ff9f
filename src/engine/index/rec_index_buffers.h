// Allocation of the in-memory state of an open index file (control block, key states, root
// copies, node buffers, path areas), of the session's node work buffers, and the bookkeeping of
// index numbers on the data file's slot.
#pragma once

#include <cstdint>

// Phases of rec_alloc_index_buffers, in the order they are run.
constexpr int REC_PHASE_CONTROL = 1;  // the index control block
constexpr int REC_PHASE_KEYS = 2;     // one key state per key
constexpr int REC_PHASE_BUFFERS = 3;  // root copies, node buffers, path areas, session buffers
constexpr int REC_PHASE_ALL = 0;      // all three in one call

// Accepts 'y' and 'n', turns 'Y' and 'N' into lower case in place; -65 for anything else.
int rec_yes_no(char* flag);

// Counts one more open index file on the slot and gives the lowest free index number in
// *index_number; -60 when the data file already has 5.
int rec_take_index_number(int file_number, int* index_number, int session);

// Runs one phase (or all). node_sizes and flags hold one entry per key (phase 3 / all). On
// failure everything allocated for the index number so far is freed and the index number is
// released.
int rec_alloc_index_buffers(int file_number, int index_number, int key_count,
                            const int32_t* node_sizes, const char* flags, int phase,
                            int session);

// Frees every path area, owned node buffer and root copy, the key states and the control
// block, clears the slot's index link and releases the index number. When no index file of the
// session is open any more, the session's node work buffers are freed too.
void rec_free_index_buffers(int file_number, int index_number, int session);

// Makes the session's split buffer (N + 4) and shared node buffer (N + 8) serve node size N.
int rec_size_work_buffers(int32_t node_size, int session);
