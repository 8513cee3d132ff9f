// Index build: a new index file over a data file that already holds records.
//
// The index file is created as rec_create_index_file makes it, and then every record of the
// data file, in physical order and deleted ones included, has its entry inserted into each key.
// A data file and its index files can so always be brought back in step by removing an index
// file and building it again. A build that fails leaves no index file behind, and it never
// changes the data file.
#include "engine/data/rec_codes.h"
#include "engine/data/rec_record_io.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_buffers.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_io.h"
#include "engine/index/rec_index_state.h"
#include "engine/index/rec_node_write_back.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"

namespace {

// Undoes the create of a build that failed: closes the new file, removes it and frees its
// state, as a failed create does.
void discard_index(int file_number, int index_number, const char* path, int session) {
  index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  if (ix != nullptr && ix->handle >= 0) {
    rec_ix_close(ix->handle);
    ix->handle = -1;
  }
  rec_ix_remove(path);
  rec_free_index_buffers(file_number, index_number, session);
}

// Inserts the record just read (the data file's current record) into every key. A record too
// short to hold every key part is refused rather than indexed by bytes it does not have.
int insert_record(int file_number, int index_number, const void* record, int session) {
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  const index_control* ix = slot->index_links[index_number];
  int32_t address = slot->current_address;
  int32_t length = 0;
  int deleted = 0;
  int rc = 0;
  // The read that made the record current usually knows its length already.
  if (!rec_current_length_known(file_number, session, &length)) {
    rc = rec_read_record_header(file_number, &address, &length, &deleted, session);
    if (rc < 0) return rc;
  }
  for (int k = 0; k < ix->key_count; ++k) {
    rc = rec_insert_key_n(file_number, index_number, k, record, length, address, session);
    if (rc < 0) return rc;
  }
  return 0;
}

}  // namespace

int rec_build_index_file_n(int file_number, const char* path, int key_count,
                           unsigned char* key_descriptors, void* record, int32_t capacity,
                           int session) {
  if (record == nullptr) return REC_E_NULL_ARGUMENT;
  const int index_number =
      rec_create_index_file(file_number, path, key_count, key_descriptors, session);
  if (index_number < 0) return index_number;
  // Nobody else reads the new file before the build returns: its changed nodes may stay in the
  // node cache and go out once each, all of them before the build ends.
  rec_hold_node_writes(file_number, index_number, true, session);
  int deleted = 0;
  int rc = rec_read_first_n(file_number, record, capacity, &deleted, session);
  while (rc == 0) {
    rc = insert_record(file_number, index_number, record, session);
    if (rc < 0) break;
    rc = rec_read_next_n(file_number, record, capacity, &deleted, session);
  }
  // A failed build drops what the cache holds with the file.
  if (rc == REC_E_NO_NEXT_RECORD)
    rc = rec_hold_node_writes(file_number, index_number, false, session);
  if (rc == 0) return index_number;
  discard_index(file_number, index_number, path, session);
  return rc;
}

int rec_build_index_file(int file_number, const char* path, int key_count,
                         unsigned char* key_descriptors, void* record, int session) {
  return rec_build_index_file_n(file_number, path, key_count, key_descriptors, record, INT32_MAX,
                                session);
}
