// Creating, opening and closing index files.
#include "objdb/rec_index.h"

#include "engine/data/rec_session.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_state.h"

int rec_close_index_file(int file_number, int index_number, int session) {
  (void)file_number;
  (void)index_number;
  (void)session;
  return REC_E_INDEX_NOT_OPEN;
}
