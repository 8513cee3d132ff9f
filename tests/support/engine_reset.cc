// The engine reset of the tests, over the engine's own tables.
#include "support/engine_reset.h"

#include <cstdlib>

#include "engine/data/rec_bulk_buffer.h"
#include "engine/data/rec_data_cache.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_scramble_key.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_build.h"
#include "engine/index/rec_node_cache.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "text/text_export_batches.h"

// Walks the engine's session table, closes what each open session still holds, then puts the
// process-wide settings back. Injected faults go first so that they cannot make the closes fail.
// Within a session the order is index files, their data file, then the session itself.
void reset_engine_state() {
  rec_io_clear_faults();
  for (int s = 0; s < REC_SESSION_COUNT; ++s) {
    if (rec_session_table[s] != s) continue;
    for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) {
      rec_file_slot& slot = rec_sessions[s].slots[f];
      // Slots in any other state are passed over, so neither their index links nor their handle is
      // touched.
      if (slot.state != REC_SLOT_CLEAN && slot.state != REC_SLOT_DIRTY) continue;
      for (int i = 0; i < REC_INDEX_LINK_COUNT; ++i) {
        if (slot.index_links[i] != nullptr) rec_close_index_file(f, i, s);
      }
      if (rec_close_file(f, s) != 0) {
        // After a failed close the slot is released by hand, so the next test does not find it
        // occupied.
        if (slot.handle >= 0) rec_io_close(slot.handle);
        slot.handle = -1;
        slot.state = REC_SLOT_FREE;
      }
    }
    rec_close_session(s);
  }
  unsetenv(REC_SCRAMBLE_KEY_VARIABLE);
  unsetenv(REC_NODE_CACHE_VARIABLE);
  unsetenv(REC_DATA_CACHE_VARIABLE);
  unsetenv(REC_BULK_BUFFER_VARIABLE);
  unsetenv(REC_INDEX_BUILD_VARIABLE);
  unsetenv(TEXT_EXPORT_CACHE_VARIABLE);
  rec_data_cache_free();
  rec_clear_scrambling_key();
  for (int f = 0; f < REC_SCRAMBLE_FLAG_COUNT; ++f) rec_set_scrambling(f, 0);
  rec_set_write_opens(1);
}
