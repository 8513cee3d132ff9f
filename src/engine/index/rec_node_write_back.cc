// Switching write-back of an index file's node cache (rec_node_write_back.h).
#include "engine/index/rec_node_write_back.h"

#include "engine/index/rec_index_access.h"

void rec_hold_node_writes_in(const rec_key_ctx& c) {
  c.ix->cache.write_back = !rec_locking_on(c.ss) && !rec_flush_on(c.ss);
}

int rec_hold_node_writes(int file_number, int index_number, bool hold, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  if (hold) {
    rec_hold_node_writes_in(c);
    return 0;
  }
  c.ix->cache.write_back = false;
  return rec_flush_node_cache(file_number, index_number, session);
}
