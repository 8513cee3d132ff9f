// Opening an object file (ops 21, 22): the two data files with scrambling on, their index files
// with positioned keys, and the ".d05" header, for writing or read-only by the engine's write-opens setting.
// ".d05" is opened once, before the engine files, and stays open as the descriptor's stream.
// The header is outside input: it must be 36 bytes of the current version with counters that
// the file can hold (a free-id stack of positive ids, each at most the highest id handed out);
// anything else gives 25. An open for writing takes the single-writer lock on ".d05" and fails
// with 25 while another process holds it. A failing open closes again every engine file it
// opened and leaves no stream open. Before anything is opened, a replace or repair that a
// process left unfinished is finished (objfile_repair.h); an open for writing then sets the
// writer mark, which a close that wrote everything removes.
#include <sys/stat.h>

#include <cstdio>

#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_convert.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_key_probe.h"
#include "objstore/objfile_repair.h"
#include "objstore/objfile_set.h"

namespace {


// One positioned key per index file.
constexpr char POSITIONED_FLAGS[] = "y";

void close_data_files(obj_request* request, const objfile_desc* desc) {
  objfile_close_engine_file(desc->obj_file_no, request->session);
  objfile_close_engine_file(desc->attr_file_no, request->session);
}

// True when the header of the open ".d05" is one this layout can use.
bool header_sound(FILE* file, const objfile_header& h) {
  if (h.version != OBJFILE_VERSION || h.last_id < 0 || h.free_id_count < 0) return false;
  if (h.free_id_count > h.last_id) return false;  // more free ids than were ever handed out
  struct stat info;
  if (::fstat(fileno(file), &info) != 0) return false;
  if (static_cast<int64_t>(info.st_size) < objfile_free_id_offset(h.free_id_count + 1))
    return false;
  for (int32_t k = 1; k <= h.free_id_count; ++k) {
    int32_t id = 0;
    if (objfile_read_free_id(file, k, &id) != 0 || id < 1 || id > h.last_id) return false;
  }
  return true;
}

}  // namespace

int objfile_set_open(obj_request* request) {
  objfile_desc* desc = request->objfile;
  char paths[OBJFILE_PART_COUNT + 1][OBJFILE_PATH_BYTES];
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    if (objfile_part_path(desc->name, part, paths[part]) != 0) return OBJ_R_TOO_LONG;
  }
  int session = request->session;

  // ".d05" comes first, and a writer takes its lock before any engine file is opened: a second
  // writer is turned away without touching the files of the one at work.
  bool writing = rec_get_write_opens() == 1;
  // What a process that ended early left half done is finished or rolled back, and an object
  // file whose writer ended without closing it is repaired, before anything is read.
  // A wrong scrambling key would make the repair write noise: the key is tested first.
  int key = objfile_key_probe(request, desc->name);
  if (key != OBJ_OK) return key;
  int recovered = objfile_recover(request, desc->name, writing ? 1 : 0);
  if (recovered != OBJ_OK) return recovered;
  FILE* header_file = std::fopen(paths[5], writing ? "rb+" : "rb");
  if (header_file == nullptr) return OBJ_R_FILE_D05;
  if (writing && objfile_lock_writer(header_file) != 0) {
    std::fclose(header_file);
    return OBJ_R_FILE_D05;
  }
  // An object file of the earlier version (13909) is converted on disk before any of its engine
  // files is opened; a failed conversion leaves ".d05" at the earlier version.
  int converted = obj_convert_earlier(request, desc->name, paths[5]);
  if (converted != OBJ_OK) {
    std::fclose(header_file);
    return converted;
  }

  int file = rec_open_data_file(paths[1], session);
  request->engine_result = file;
  if (file < 0) {
    std::fclose(header_file);
    return OBJ_R_FILE_D01;
  }
  desc->obj_file_no = file;
  rec_set_scrambling(file, 1);

  file = rec_open_data_file(paths[2], session);
  request->engine_result = file;
  if (file < 0) {
    objfile_close_engine_file(desc->obj_file_no, session);
    std::fclose(header_file);
    return OBJ_R_FILE_D02;
  }
  desc->attr_file_no = file;
  rec_set_scrambling(file, 1);

  char flags[sizeof POSITIONED_FLAGS];
  std::snprintf(flags, sizeof flags, "%s", POSITIONED_FLAGS);
  int index = rec_open_index_file(desc->attr_file_no, paths[4], flags, session);
  request->engine_result = index;
  if (index < 0) {
    close_data_files(request, desc);
    std::fclose(header_file);
    return OBJ_R_FILE_D04;
  }
  desc->attr_index_no = index;

  std::snprintf(flags, sizeof flags, "%s", POSITIONED_FLAGS);
  index = rec_open_index_file(desc->obj_file_no, paths[3], flags, session);
  request->engine_result = index;
  if (index < 0) {
    close_data_files(request, desc);
    std::fclose(header_file);
    return OBJ_R_FILE_D03;
  }
  desc->obj_index_no = index;

  objfile_header header = {0, 0, 0};
  if (objfile_read_header(header_file, &header) != 0 || !header_sound(header_file, header)) {
    close_data_files(request, desc);
    std::fclose(header_file);
    return OBJ_R_FILE_D05;
  }
  // From here until a close that writes everything, the writer mark tells a later open that
  // this writer's work may be unfinished.
  if (writing && objfile_mark_writer(desc->name) != 0) {
    close_data_files(request, desc);
    std::fclose(header_file);
    return OBJ_R_FILE_D05;
  }
  desc->header_file = header_file;
  desc->last_id = header.last_id;
  desc->free_id_count = header.free_id_count;
  return OBJ_OK;
}
