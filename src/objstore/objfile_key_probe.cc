// The scrambling key test of an object file (objfile_key_probe.h).
#include "objstore/objfile_key_probe.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/data/rec_engine_files.h"
#include "objdb/rec_data.h"
#include "objdb/rec_record_ops.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_record_format.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_set.h"

namespace {

constexpr int32_t PROBE_BYTES = 65536;  // any body a 16-bit length can describe
constexpr int PROBE_RECORDS = 64;       // records looked at for a live one

bool object_sound(const uint8_t* r, int32_t length, int32_t last_id) {
  const int32_t id = obj_record_id(r);
  if (id < 1 || id > last_id || length < OBJ_RECORD_TYPE + 1) return false;
  if (std::memchr(r + OBJ_RECORD_NAME, 0, OBJ_RECORD_NAME_BYTES) == nullptr) return false;
  return std::memchr(r + OBJ_RECORD_TYPE, 0, static_cast<size_t>(length - OBJ_RECORD_TYPE)) !=
         nullptr;
}

bool attribute_sound(const uint8_t* r, int32_t length, int32_t last_id) {
  const int32_t owner = attr_record_object_id(r);
  if (owner < 1 || owner > last_id || length < ATTR_RECORD_TEXT + 1) return false;
  const int32_t text = attr_record_name_len(r) +
                       (attr_kind_has_text(attr_record_kind(r)) ? attr_record_value_len(r) : 0);
  return text <= ATTR_TEXT_MAX && ATTR_RECORD_TEXT + text + 1 <= length;
}

// 1 when the first live record of data file part decodes, 0 when it does not, -1 when there is
// nothing to tell (no live record among the first ones, or the file cannot be opened now).
int first_record_sound(obj_request* request, const char* name, int part, int32_t last_id,
                       std::vector<uint8_t>* buffer) {
  char path[OBJFILE_PATH_BYTES];
  if (objfile_part_path(name, part, path) != 0) return -1;
  const int session = request->session;
  const int file = rec_open_data_file(path, session);
  if (file < 0) return -1;
  rec_set_scrambling(file, 1);
  int deleted = 0;
  int sound = -1;
  int rc = rec_read_first_n(file, buffer->data(), PROBE_BYTES, &deleted, session);
  for (int k = 0; rc == 0 && k < PROBE_RECORDS; ++k) {
    if (!deleted) {
      int32_t number = 0, length = 0;
      int current_deleted = 0;
      rec_current_record_info(file, &number, &current_deleted, &length, session);
      sound = (part == 1 ? object_sound(buffer->data(), length, last_id)
                         : attribute_sound(buffer->data(), length, last_id))
                  ? 1
                  : 0;
      break;
    }
    rc = rec_read_next_n(file, buffer->data(), PROBE_BYTES, &deleted, session);
  }
  objfile_close_engine_file(file, session);
  return sound;
}

}  // namespace

int objfile_key_probe(obj_request* request, const char* name) {
  char header_path[OBJFILE_PATH_BYTES];
  if (objfile_part_path(name, 5, header_path) != 0) return OBJ_OK;
  // While another process writes the object file its records may be caught half written; only
  // a reader can open it then (which writes nothing), and the writer tested the key at its open.
  if (objfile_writer_elsewhere(header_path)) return OBJ_OK;
  FILE* header_file = std::fopen(header_path, "rb");
  if (header_file == nullptr) return OBJ_OK;
  objfile_header h = {0, 0, 0};
  const int read = objfile_read_header(header_file, &h);
  std::fclose(header_file);
  // The earlier version was never scrambled; a header the open refuses is the open's to report.
  if (read != 0 || h.version != OBJFILE_VERSION || h.last_id < 1) return OBJ_OK;
  std::vector<uint8_t> buffer(PROBE_BYTES);
  // The files are only read: opened read-only whatever the open that follows.
  rec_write_opens_scope reading(0);
  // A wrong key spoils every record; one damaged record spoils one file. The key is wrong when
  // every data file with a live record fails the test.
  int tested = 0, failed = 0;
  for (int part = 1; part <= 2; ++part) {
    const int sound = first_record_sound(request, name, part, h.last_id, &buffer);
    if (sound >= 0) ++tested;
    if (sound == 0) ++failed;
  }
  return tested > 0 && failed == tested ? OBJ_R_WRONG_KEY : OBJ_OK;
}
