// Engine state: the session table, each session's options and buffers, its fifteen file slots,
// and the scrambling flags of the file numbers.
//
// Every piece of engine state lives in these process-wide tables, indexed by session number
// (0-9) and, within a session, by file number (0-14). The data side (sessions, data files,
// records) and the index side (index files, keys) both work on them; the index side hangs its
// index control blocks off a file slot's index links.
#pragma once

#include <cstdint>

struct index_control;  // one open index file; defined by the index side

constexpr int REC_SESSION_COUNT = 10;      // session numbers 0-9
constexpr int REC_FILE_SLOT_COUNT = 15;    // file numbers 0-14 within a session
constexpr int REC_INDEX_LINK_COUNT = 5;    // index numbers 0-4 within a data file
constexpr int REC_SCRAMBLE_FLAG_COUNT = 16;  // flags for file numbers 0-15
constexpr int REC_PATH_BUFFER_BYTES = 200;   // key path: up to 50 node addresses
constexpr int REC_PATH_ENTRIES = REC_PATH_BUFFER_BYTES / 4;
constexpr int REC_KEY_WORK_BYTES = 5004;     // key insertion scratch
constexpr int REC_LOCK_CLASS_COUNT = 6;      // 0-4 index files, 5 the data file
constexpr int REC_LOCK_CLASS_DATA = 5;
constexpr int REC_LOCK_ENTRY_COUNT = 5;      // regions held per file and class
constexpr int REC_DEFAULT_PRECISION = 3;

// File slot states.
constexpr char REC_SLOT_NEVER_OPENED = 0;  // the session was never opened
constexpr char REC_SLOT_FREE = 'u';
constexpr char REC_SLOT_CLEAN = 'n';       // open; header image equals the file
constexpr char REC_SLOT_DIRTY = 'y';       // open; header image changed, not yet written

// The five header fields of a data file, packed in file order (offset 4 of the file, 20 bytes),
// so that the header moves as one block between the file and the slot.
struct rec_header_image {
  int32_t record_count;      // records in the file, deleted ones included
  int32_t deleted_count;     // records marked deleted
  int32_t record_length;     // fixed record length, or -1 for variable length
  int32_t end_offset;        // offset at which the next appended record starts
  int32_t field_table_size;  // size in bytes of the field descriptor table
};
static_assert(sizeof(rec_header_image) == 20, "data file header fields are 20 bytes");

struct rec_file_slot {
  char state;                 // REC_SLOT_* above
  rec_header_image header;    // header image of the open data file
  int16_t handle;             // handle of the low-level file layer; -1 after close
  index_control* index_links[REC_INDEX_LINK_COUNT];  // open index files, null where none
  int16_t index_count;        // number of open index files
  int32_t current_address;    // record address of the current record in physical order
  int32_t current_number;     // 1-based number of that record; 0 or less means none
  int32_t reuse_position;     // lowest deleted record a write may reuse; -1 when none known
  // While a call hold covers this data file and its index files (rec_call_hold.h): 'y', else 0.
  char held;
  // 'y' once the header was read or written under the current hold: held_header is then what
  // the file holds, since no other process can change it while the hold lasts.
  char held_header_known;
  rec_header_image held_header;
};

// One recorded region: an entry whose offset is -1 is empty, and so is every entry after it.
struct rec_lock_entry {
  int32_t offset;
  int32_t length;
};

struct rec_lock_table {
  rec_lock_entry entries[REC_FILE_SLOT_COUNT][REC_LOCK_CLASS_COUNT][REC_LOCK_ENTRY_COUNT];
};
static_assert(sizeof(rec_lock_table) == 3600, "the lock table is 3600 bytes");

// One whole-file lock of a call hold: the file number and lock class it covers, the handle it was
// taken on, and whether the hold recorded it (false when a region the session already held
// covered it, so the hold must not release it).
struct rec_hold_region {
  int16_t file_number;
  int16_t lock_class;
  int16_t handle;
  bool recorded;
};
constexpr int REC_HOLD_FILE_COUNT = 4;  // data files one call hold covers at most
constexpr int REC_HOLD_REGION_COUNT = REC_HOLD_FILE_COUNT * REC_LOCK_CLASS_COUNT;

struct rec_session_state {
  // Node work buffers of the index side, sized on demand.
  uint8_t* split_buffer;        // null until sized
  uint8_t* node_buffer;         // shared node buffer
  uint32_t split_buffer_size;   // 0 until sized
  int32_t* path_buffer;         // REC_PATH_BUFFER_BYTES, allocated at session open
  uint8_t* key_work;            // REC_KEY_WORK_BYTES, allocated at session open
  char locking;                 // 'y' / 'n'
  char reuse;                   // 'y' / 'n'
  char flush;                   // 'y' / 'n'
  int32_t precision;            // decimal digits for comparing 8-byte float key parts
  rec_lock_table* lock_table;   // non-null only while locking is on
  // The call hold in force (rec_call_hold.h): its regions in the order they were taken.
  int32_t hold_count;           // 0 while no hold is in force
  rec_hold_region hold[REC_HOLD_REGION_COUNT];
  rec_file_slot slots[REC_FILE_SLOT_COUNT];
};

// Entry i is -1 while session number i is free and i while it is in use.
extern int32_t rec_session_table[REC_SESSION_COUNT];
extern rec_session_state rec_sessions[REC_SESSION_COUNT];
// Scrambling flag per file number, shared by every session.
extern int32_t rec_scrambling_flags[REC_SCRAMBLE_FLAG_COUNT];

// The state of session number session when it is in use, else null (number outside 0-9 or
// free). Every operation that takes a session number looks it up through this.
rec_session_state* rec_session_at(int session);
// The open file slot file_number of an in-use session, else null.
rec_file_slot* rec_open_slot_at(int file_number, int session);
// 1 when a write to the open data file file_number or to one of its open index files failed or
// came up short since they were opened (the files may not hold what the session wrote), else 0.
int rec_file_write_failed(int file_number, int session);
// Closes the open data file file_number for a caller that gives up on it after rec_close_file
// failed: its header image is not written again (the file keeps the header it has on disk), and
// its index files get one more close. 0, or the code of the last failing close.
int rec_release_file(int file_number, int session);
// Empties the lock-table entries of every lock class of file_number, for a data file whose
// handles have been closed (the platform locks went with them). Nothing without a lock table.
void rec_forget_file_locks(int file_number, int session);
