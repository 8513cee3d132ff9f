// Result codes of the index side of the record engine: one negative code per failing step.
//
// These share the engine's code space with the data side's table; every operation returns 0
// or a non-negative number on success and one of these (or a passed-through data-side code)
// on failure.
#pragma once

// Key checks.
constexpr int REC_E_INDEX_NUMBER = -70;      // index number outside 0-4 (rec_check_key)
constexpr int REC_E_INDEX_NOT_OPEN = -71;    // no index file open under the index number
constexpr int REC_E_KEY_NUMBER = -301;       // key number outside 0 to key count - 1

// Key search and positioning.
constexpr int REC_E_KEY_NO_RECORDS = -9;     // first/last on a data file without records
constexpr int REC_E_NO_POSITION = -10;       // no current entry, not positioned, or key empty
constexpr int REC_E_NO_NEXT_KEY = -11;       // no next entry (positioned on the last again)
constexpr int REC_E_NO_PREV_KEY = -12;       // no previous entry (positioned on the first again)
constexpr int REC_E_KEY_NOT_FOUND = -13;     // no entry with these part values
constexpr int REC_E_RECORD_COUNT_CHANGED = -212;  // another process changed record_count
constexpr int REC_E_PREV_FIRST_FAILED = -307;     // no previous entry; reading the first failed
constexpr int REC_E_NEXT_LAST_FAILED = -308;      // no next entry; reading the last failed
constexpr int REC_E_END_POINTER = -1032;     // -1 pointer on the way to the first/last leaf

// Index file creation, opening and closing.
constexpr int REC_E_INDEX_MISSING = -3;      // the index file to open does not exist
constexpr int REC_E_CAPACITY_REQUEST = -53;  // capacity request outside 2-32000
constexpr int REC_E_TEXT_WIDTH = -55;        // text part width outside 1-250
constexpr int REC_E_PART_TYPE = -56;         // part type letter not known
constexpr int REC_E_INDEX_EXISTS = -57;      // the index file to create already exists
constexpr int REC_E_PART_COUNT = -58;        // part count outside 1-20
constexpr int REC_E_PART_OFFSET = -59;       // part offset above 65500
constexpr int REC_E_TOO_MANY_INDEXES = -60;  // the data file already has 5 index files open
constexpr int REC_E_NO_MEM_CONTROL = -63;    // no memory for the index control block
constexpr int REC_E_NODE_SIZE = -64;         // node size above 65500
constexpr int REC_E_FLAG = -65;              // flag letter not y, Y, n or N
constexpr int REC_E_NO_MEM_KEY_STATE = -66;  // no memory for a key state
constexpr int REC_E_NO_MEM_ROOT = -67;       // no memory for a root copy
constexpr int REC_E_NO_MEM_NODE = -68;       // no memory for a node buffer
constexpr int REC_E_NO_MEM_WORK = -69;       // no memory for the session buffers; old ones kept
constexpr int REC_E_INDEX_CLOSE = -83;       // closing the index file's handle failed
constexpr int REC_E_TOO_MANY_KEYS = -217;    // more than 8 keys
constexpr int REC_E_NO_MEM_PATH = -300;      // no memory for a path area
constexpr int REC_E_INDEX_CREATE = -1005;    // creating the index file failed
constexpr int REC_E_WORK_AGAIN_SPLIT = -1006;   // re-allocating the old split buffer failed
constexpr int REC_E_WORK_AGAIN_SHARED = -1007;  // re-allocating the old shared buffer failed
constexpr int REC_E_INDEX_OPEN = -1016;      // opening the index file failed
constexpr int REC_E_KEY_COUNT_WRITE = -3000; // writing the key count failed
constexpr int REC_E_KEY_COUNT_SEEK = -3005;  // seek to the key count failed
constexpr int REC_E_KEY_COUNT_READ = -3006;  // reading the key count failed

// Node and key header transfers.
constexpr int REC_E_HEADERS_WRITE_SEEK = -1008;  // seek to the key header table failed (write)
constexpr int REC_E_NODE_WRITE_SEEK = -1010;     // seek to a node failed (write)
constexpr int REC_E_NODE_WRITE = -1011;          // writing a node failed
constexpr int REC_E_HEADERS_READ_SEEK = -1017;   // seek to the key header table failed (read)
constexpr int REC_E_NODE_READ_SEEK = -1018;      // seek to a node failed (read)
constexpr int REC_E_NODE_READ = -1019;           // reading a node failed
constexpr int REC_E_HEADERS_READ = -1020;        // reading the key header table failed
constexpr int REC_E_HEADERS_WRITE = -1021;       // writing the key header table failed

// Damaged index files (codes of this implementation's own choosing).
constexpr int REC_E_BAD_KEY_COUNT = -3010;   // stored key count outside 1-8 (open)
constexpr int REC_E_BAD_KEY_HEADER = -3011;  // key header disagrees with the node size rule
constexpr int REC_E_BAD_ROOT = -3012;        // root address outside the file's nodes (open)
constexpr int REC_E_BAD_NODE = -3013;        // node count above capacity, or kind not l/b
constexpr int REC_E_BAD_ADDRESS = -3014;     // child address outside the file's nodes
constexpr int REC_E_TREE_TOO_DEEP = -3015;   // tree deeper than the session path allows
constexpr int REC_E_MISSING_CHILD = -3016;   // -1 pointer where a child is expected (insert)
constexpr int REC_E_EMPTY_LEAF = -3017;      // a walk or first/last met an empty leaf that is
                                             // not the root
constexpr int REC_E_LAST_IN_LEAF = -3018;    // removal would leave a non-root leaf empty; the
                                             // entry stays
constexpr int REC_E_NO_KEYS = -3019;         // an index file of 0 keys was asked for (create)
constexpr int REC_E_INDEX_SIZE = -3020;      // the index file's size cannot be read (open)
constexpr int REC_E_RECORD_TOO_SHORT = -3021;  // the record given does not reach the end of
                                               // every key part (capacity forms of insert/remove)
constexpr int REC_E_NULL_ARGUMENT = -3022;   // a required pointer argument is null
constexpr int REC_E_INDEX_FULL = -3023;      // a split needs a node past the 2 GiB that 32-bit
                                             // node addresses reach; nothing was written
constexpr int REC_E_NO_MEM_SPLIT = -3024;    // no memory for the node images of a split; nothing
                                             // was written

// Partial and nearest key lookups.
constexpr int REC_E_NO_PARTIAL_MATCH = -29;      // no entry agrees with the leading parts
constexpr int REC_E_PARTIAL_PART_COUNT = -91;    // partial: part count outside 1 to the key's
constexpr int REC_E_PARTIAL_PREFIX = -92;        // partial: prefix length 0 or above the width
constexpr int REC_E_NEAREST_PART_COUNT = -94;    // nearest: part count outside 1 to the key's
constexpr int REC_E_NEAREST_PREFIX = -95;        // nearest: prefix length 0 or above the width
