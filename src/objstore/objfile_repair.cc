// The writer mark and the repair of an object file whose writer ended without closing it: the
// open-time step that makes the five files agree again (see objfile_repair.h).
#include "objstore/objfile_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_engine_files.h"
#include "engine/data/rec_file_io.h"
#include "objdb/rec_data.h"
#include "objdb/rec_maintenance.h"
#include "objdb/rec_record_ops.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_rebuild.h"
#include "objstore/obj_record_format.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_replace.h"
#include "objstore/objfile_set.h"
#include "util32.h"

namespace {

constexpr int WRITER_MARK_BYTES = OBJFILE_PATH_BYTES + sizeof ".open";

bool mark_path(const char* name, char* path) {
  return objfile_name(path, WRITER_MARK_BYTES, name, OBJFILE_NAME_WRITER_MARK, 0) == 0;
}

// One live record met in physical order: the key under which versions of one thing compare
// (object name; owner id and folded attribute name), its place in the walk and, for objects,
// its id.
struct live_record {
  std::string key;
  int32_t ordinal;
  int32_t id;
};

std::string attribute_key(const uint8_t* rec, int32_t length) {
  std::string key(4, '\0');
  const int32_t owner = attr_record_object_id(rec);
  std::memcpy(key.data(), &owner, sizeof owner);
  int32_t name_len = attr_record_name_len(rec);
  name_len = std::min(name_len, std::max(0, length - ATTR_RECORD_TEXT));
  const char* name = attr_record_name(rec);
  for (int32_t i = 0; i < name_len; ++i) key.push_back(obj_fold_char(name[i]));
  return key;
}

// Walks the data file in physical order and collects its live records. 0, or the engine code of
// a failing read.
int collect(obj_request* request, int file, bool objects, uint8_t* buffer,
            std::vector<live_record>* out) {
  int deleted = 0;
  int rc = rec_read_first_n(file, buffer, OBJ_REBUILD_BUFFER_BYTES, &deleted, request->session);
  for (int32_t ordinal = 1; rc == 0; ++ordinal) {
    if (!deleted) {
      int32_t number = 0, length = 0;
      int current_deleted = 0;
      rec_current_record_info(file, &number, &current_deleted, &length, request->session);
      if (objects) {
        const char* name = obj_record_name(buffer);
        out->push_back({std::string(name, strnlen(name, OBJ_RECORD_NAME_BYTES)), ordinal,
                        obj_record_id(buffer)});
      } else {
        out->push_back({attribute_key(buffer, length), ordinal, attr_record_object_id(buffer)});
      }
    }
    rc = rec_read_next_n(file, buffer, OBJ_REBUILD_BUFFER_BYTES, &deleted, request->session);
  }
  request->engine_result = rc;
  return rc == REC_E_NO_NEXT_RECORD || rc == REC_E_NO_RECORDS ? 0 : rc;
}

// The ordinals of the records to mark deleted: every version but the newest (the last in
// physical order, as records are appended) and, for attributes, those whose object is not in
// live_ids. Removes them from records.
std::vector<int32_t> superseded(std::vector<live_record>* records, bool objects,
                                const std::vector<int32_t>& live_ids) {
  std::sort(records->begin(), records->end(), [](const live_record& a, const live_record& b) {
    return a.key != b.key ? a.key < b.key : a.ordinal < b.ordinal;
  });
  std::vector<int32_t> drop;
  std::vector<live_record> kept;
  for (size_t i = 0; i < records->size(); ++i) {
    const live_record& r = (*records)[i];
    const bool older = i + 1 < records->size() && (*records)[i + 1].key == r.key;
    const bool orphan = !objects && !std::binary_search(live_ids.begin(), live_ids.end(), r.id);
    if (older || orphan) {
      drop.push_back(r.ordinal);
    } else {
      kept.push_back(r);
    }
  }
  records->swap(kept);
  std::sort(drop.begin(), drop.end());
  return drop;
}

// Marks deleted the records at the given ordinals of the physical order. 0 or an engine code.
int mark_deleted(obj_request* request, int file, const std::vector<int32_t>& drop,
                 uint8_t* buffer) {
  if (drop.empty()) return 0;
  int deleted = 0;
  size_t next = 0;
  int rc = rec_read_first_n(file, buffer, OBJ_REBUILD_BUFFER_BYTES, &deleted, request->session);
  for (int32_t ordinal = 1; rc == 0 && next < drop.size(); ++ordinal) {
    if (ordinal == drop[next]) {
      rc = rec_delete_current(file, request->session);
      if (rc < 0) break;
      ++next;
    }
    rc = rec_read_next_n(file, buffer, OBJ_REBUILD_BUFFER_BYTES, &deleted, request->session);
  }
  request->engine_result = rc;
  return next == drop.size() ? 0 : (rc < 0 ? rc : REC_E_NO_NEXT_RECORD);
}

// Repairs one data file and builds its index file under its work name; the data file is closed
// again (which writes its header). live_ids: in for attributes, out (sorted) for objects. 0 or
// the object layer's code.
int repair_side(obj_request* request, const char* name, bool objects, uint8_t* buffer,
                std::vector<int32_t>* live_ids) {
  const int data_part = objects ? 1 : 2;
  const int index_part = objects ? 3 : 4;
  char data_path[OBJFILE_PATH_BYTES];
  char index_path[OBJFILE_WORK_PATH_BYTES];
  if (objfile_part_path(name, data_part, data_path) != 0 ||
      objfile_work_path(name, index_part, index_path) != 0)
    return OBJ_R_TOO_LONG;
  int32_t cut = 0;
  const int file = rec_repair_data_file(data_path, &cut, request->session);
  request->engine_result = file;
  const int data_code = objects ? OBJ_R_FILE_D01 : OBJ_R_FILE_D02;
  if (file < 0) return data_code;

  std::vector<live_record> records;
  int rc = collect(request, file, objects, buffer, &records);
  if (rc == 0) {
    const std::vector<int32_t> drop = superseded(&records, objects, *live_ids);
    rc = mark_deleted(request, file, drop, buffer);
  }
  if (rc == 0 && objects) {
    live_ids->clear();
    for (const live_record& r : records) live_ids->push_back(r.id);
    std::sort(live_ids->begin(), live_ids->end());
  }
  int result = rc == 0 ? OBJ_OK : data_code;
  if (result == OBJ_OK) {
    ::unlink(index_path);
    if (obj_build_index(request, file, index_path, objects ? OBJ_REBUILD_OBJECTS
                                                           : OBJ_REBUILD_ATTRIBUTES,
                        buffer) < 0)
      result = objects ? OBJ_R_FILE_D03 : OBJ_R_FILE_D04;
  }
  const int closed = objfile_close_engine_file(file, request->session);
  if (closed != 0 && result == OBJ_OK) {
    request->engine_result = closed;
    result = data_code;
  }
  return result;
}

// Makes the counters and the free-id stack of ".d05" agree with the live ids: last_id covers
// every live id, and the stack keeps, in order, each id once that no live object holds. 0 or
// OBJ_R_HEADER_WRITE.
int repair_ids(FILE* header_file, const std::vector<int32_t>& live_ids) {
  objfile_header h = {0, 0, 0};
  if (objfile_read_header(header_file, &h) != 0) return OBJ_R_HEADER_WRITE;
  int32_t last_id = std::max<int32_t>(h.last_id, 0);
  if (!live_ids.empty()) last_id = std::max(last_id, live_ids.back());
  std::vector<int32_t> kept;
  for (int32_t k = 1; k <= h.free_id_count; ++k) {
    int32_t id = 0;
    if (objfile_read_free_id(header_file, k, &id) != 0) break;
    if (id < 1 || id > last_id || std::binary_search(live_ids.begin(), live_ids.end(), id) ||
        std::find(kept.begin(), kept.end(), id) != kept.end())
      continue;
    kept.push_back(id);
  }
  if (last_id == h.last_id && static_cast<int32_t>(kept.size()) == h.free_id_count) {
    bool same = true;
    for (int32_t k = 1; k <= h.free_id_count && same; ++k) {
      int32_t id = 0;
      same = objfile_read_free_id(header_file, k, &id) == 0 && id == kept[k - 1];
    }
    if (same) return OBJ_OK;
  }
  // The entries go first; the count that makes them valid last.
  for (size_t k = 0; k < kept.size(); ++k) {
    if (objfile_write_free_id(header_file, static_cast<int32_t>(k + 1), kept[k]) != 0)
      return OBJ_R_HEADER_WRITE;
  }
  h.version = OBJFILE_VERSION;
  h.last_id = last_id;
  h.free_id_count = static_cast<int32_t>(kept.size());
  return objfile_write_header(header_file, h) == 0 ? OBJ_OK : OBJ_R_HEADER_WRITE;
}

int repair(obj_request* request, const char* name, FILE* header_file) {
  int32_t handle = 0;
  auto* buffer = static_cast<uint8_t*>(qe_falloc(OBJ_REBUILD_BUFFER_BYTES, &handle));
  if (buffer == nullptr) return OBJ_R_FILE_D01;
  rec_write_opens_scope writing(1);
  objfile_work_discard(name);
  std::vector<int32_t> live_ids;
  int result = repair_side(request, name, true, buffer, &live_ids);
  if (result == OBJ_OK) result = repair_side(request, name, false, buffer, &live_ids);
  if (result == OBJ_OK && objfile_work_commit(name) != 0) result = OBJ_R_FILE_D05;
  if (result == OBJ_OK) result = repair_ids(header_file, live_ids);
  if (result != OBJ_OK) objfile_work_discard(name);
  qe_ffree(handle);
  return result;
}

// True when the data file at path holds bytes past the record area its header counts: records
// were appended after the header was last written, by a writer that ended without closing (the
// five files may have been copied without the writer mark).
bool data_file_overrun(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t head[REC_FIELD_TABLE_OFFSET];
  struct stat info;
  bool overrun = false;
  if (::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
      ::fstat(fd, &info) == 0) {
    const int64_t end = rec_get_u32(head + REC_HEADER_OFFSET + REC_HEADER_END_OFFSET);
    overrun = static_cast<int64_t>(info.st_size) > end;
  }
  ::close(fd);
  return overrun;
}

// True when the object file name needs the repair: it carries the writer mark, or one of its
// data files holds records its header does not count.
bool needs_repair(const char* name, const char* mark) {
  if (::access(mark, F_OK) == 0) return true;
  for (int part = 1; part <= 2; ++part) {
    char path[OBJFILE_PATH_BYTES];
    if (objfile_part_path(name, part, path) == 0 && data_file_overrun(path)) return true;
  }
  return false;
}

// Opens ".d05" for writing and takes the writer lock: the stream, or null (*busy set when
// another writer holds the lock).
FILE* lock_header(const char* path, bool* busy) {
  *busy = false;
  FILE* file = std::fopen(path, "rb+");
  if (file == nullptr) return nullptr;
  if (objfile_lock_writer(file) != 0) {
    std::fclose(file);
    *busy = true;
    return nullptr;
  }
  return file;
}

}  // namespace

int objfile_mark_writer(const char* name) {
  char path[WRITER_MARK_BYTES];
  if (!mark_path(name, path)) return -1;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    rec_io_note_cause(errno);
    return -1;
  }
  return ::close(fd) == 0 ? 0 : -1;
}

void objfile_unmark_writer(const char* name) {
  char path[WRITER_MARK_BYTES];
  if (mark_path(name, path)) ::unlink(path);
}

int objfile_needs_repair(const char* name) {
  char path[WRITER_MARK_BYTES];
  return mark_path(name, path) && needs_repair(name, path) ? 1 : 0;
}

int objfile_recover(obj_request* request, const char* name, int writing) {
  char header_path[OBJFILE_PATH_BYTES];
  char mark[WRITER_MARK_BYTES];
  if (objfile_part_path(name, 5, header_path) != 0 || !mark_path(name, mark))
    return OBJ_R_TOO_LONG;
  bool busy = false;
  FILE* header_file = lock_header(header_path, &busy);
  // Without ".d05" (or without write access to it) the open itself gives its code.
  if (header_file == nullptr) return busy && writing ? OBJ_R_FILE_D05 : OBJ_OK;
  int result = OBJ_OK;
  if (objfile_replace_finish(name) != 0) result = OBJ_R_FILE_D05;
  // Rolling an import back may have put another ".d05" in place: the lock moves to it.
  std::fclose(header_file);
  header_file = result == OBJ_OK ? lock_header(header_path, &busy) : nullptr;
  if (header_file == nullptr)
    return result != OBJ_OK || (busy && writing) ? OBJ_R_FILE_D05 : OBJ_OK;
  objfile_header h = {0, 0, 0};
  if (needs_repair(name, mark) && objfile_read_header(header_file, &h) == 0 &&
      h.version == OBJFILE_VERSION) {
    result = repair(request, name, header_file);
    if (result == OBJ_OK) objfile_unmark_writer(name);
  }
  std::fclose(header_file);
  return result;
}
