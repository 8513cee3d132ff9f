// The descriptor of one open object file: its header counters, its ".d05" stream, the engine's
// file and index numbers of its four engine files, its write mode, paths and change state. A
// descriptor is all zero while not in use and is cleared to zero on close.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int OBJFILE_NAME_BYTES = 1024;       // the object-file name field
constexpr int OBJFILE_PATH_BYTES = 512;        // text path and every path built from the name
constexpr int OBJFILE_NAME_MAX_CHARS = 507;    // name + ".d05" + terminator fit a path buffer

// change_state values.
constexpr uint8_t OBJFILE_UNCHANGED = 0;
constexpr uint8_t OBJFILE_ENGINE_STARTED = 1;  // set by engine start; treated like unchanged
constexpr uint8_t OBJFILE_REWRITTEN = 2;       // a record was deleted or rewritten
constexpr uint8_t OBJFILE_IDS_ISSUED = 3;      // ids were handed out, nothing deleted

struct objfile_desc {
  int32_t last_id;           // highest object id handed out; saved at close
  int32_t free_id_count;     // ids on the free-id stack; saved at close
  FILE* header_file;         // the open ".d05"
  int32_t obj_file_no;       // engine file number of ".d01"
  int32_t attr_file_no;      // engine file number of ".d02"
  int32_t obj_index_no;      // index number of ".d03" on ".d01"
  int32_t attr_index_no;     // index number of ".d04" on ".d02"
  int32_t attr_numbering;    // reserved; always 0
  int32_t write_mode;        // 1 open for writing, 0 read-only
  char text_path[OBJFILE_PATH_BYTES];      // text file of an import or export
  char name[OBJFILE_NAME_BYTES];           // the object-file name (base path)
  char name_override[OBJFILE_PATH_BYTES];  // reserved; stays empty
  uint8_t change_state;      // OBJFILE_* above
  // Which file the object file is, kept by the table of open object files so that two
  // spellings of one path find the same descriptor: device and inode of its ".d01".
  int32_t identity_known;    // 1 when the two fields below are set
  uint64_t identity_device;
  uint64_t identity_inode;
  // 1 once a write to ".d05" failed while the object file was open: with a failed write to an
  // engine file (which the engine keeps per file), the close leaves the writer mark in place.
  int32_t write_failed;
  // 1 while an import into a new object file holds its records in memory: the counters are then
  // written to ".d05" with each write-out of the held records (obj_save_held_counters) instead
  // of once per id. The file is not in place until the import succeeds, and the repair after a
  // kill sets last_id from the live ids, so no id can be handed out twice.
  int32_t counters_held;
  // 1 when the last read of a value found its attribute through the lookup memo, which reads the
  // record without moving the ".d04" key: the key belongs on the entry (attr_position_owner,
  // attr_position_address), where the key lookup would have left it, and is put there before
  // any other operation on this object file (obj_settle_attribute_position), so that a walk to
  // the next attribute goes on from there.
  int32_t attr_position_pending;
  int32_t attr_position_owner;
  int32_t attr_position_address;
};
