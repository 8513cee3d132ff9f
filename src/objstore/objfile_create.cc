// Creating an object file (op 20): the five old files are deleted, then the two data files,
// their two index files and the ".d05" header are made anew; the object file is left open for
// writing with both counters 0. A failing create closes again every engine file it opened and
// removes the files it made and its writer mark: it leaves no object file behind.
#include <cstdio>

#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_keys.h"
#include "objstore/objfile_repair.h"
#include "objstore/objfile_replace.h"
#include "objstore/objfile_set.h"

namespace {


// Variable-length records without field descriptors.
constexpr int VARIABLE_LENGTH = -1;

// Closes both data files, and with them their index files.
void close_data_files(obj_request* request, const objfile_desc* desc) {
  // The files are given up on whatever their close says: the create failed.
  objfile_close_engine_file(desc->obj_file_no, request->session);
  objfile_close_engine_file(desc->attr_file_no, request->session);
}

// Creates the five files at paths, open for writing in the descriptor: 0, or OBJ_R_HEADER_WRITE
// or OBJ_R_FILE_D01 to OBJ_R_FILE_D05 with every engine file it opened closed again.
int make_files(obj_request* request, char paths[OBJFILE_PART_COUNT + 1][OBJFILE_PATH_BYTES]) {
  objfile_desc* desc = request->objfile;
  int session = request->session;
  int file = rec_create_data_file(paths[1], VARIABLE_LENGTH, 0, nullptr, session);
  request->engine_result = file;
  if (file < 0) return OBJ_R_FILE_D01;
  desc->obj_file_no = file;

  file = rec_create_data_file(paths[2], VARIABLE_LENGTH, 0, nullptr, session);
  request->engine_result = file;
  if (file < 0) {
    objfile_close_engine_file(desc->obj_file_no, session);
    return OBJ_R_FILE_D02;
  }
  desc->attr_file_no = file;
  rec_set_scrambling(desc->obj_file_no, 1);
  rec_set_scrambling(desc->attr_file_no, 1);

  unsigned char key[REC_KEY_DESCRIPTOR_BYTES];
  objfile_owner_key(key);
  int index = rec_create_index_file(desc->attr_file_no, paths[4], 1, key, session);
  request->engine_result = index;
  if (index < 0) {
    close_data_files(request, desc);
    return OBJ_R_FILE_D04;
  }
  desc->attr_index_no = index;

  objfile_name_key(key);
  index = rec_create_index_file(desc->obj_file_no, paths[3], 1, key, session);
  request->engine_result = index;
  if (index < 0) {
    close_data_files(request, desc);
    return OBJ_R_FILE_D03;
  }
  desc->obj_index_no = index;

  desc->header_file = std::fopen(paths[5], "wb+");
  if (desc->header_file == nullptr || objfile_lock_writer(desc->header_file) != 0) {
    close_data_files(request, desc);
    if (desc->header_file != nullptr) std::fclose(desc->header_file);
    desc->header_file = nullptr;
    return OBJ_R_FILE_D05;
  }
  if (objfile_write_header(desc->header_file, {OBJFILE_VERSION, 0, 0}) != 0) {
    close_data_files(request, desc);
    std::fclose(desc->header_file);
    desc->header_file = nullptr;
    return OBJ_R_HEADER_WRITE;
  }
  desc->last_id = 0;
  desc->free_id_count = 0;
  return OBJ_OK;
}

}  // namespace

int objfile_set_create(obj_request* request) {
  objfile_desc* desc = request->objfile;
  char paths[OBJFILE_PART_COUNT + 1][OBJFILE_PATH_BYTES];
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    if (objfile_part_path(desc->name, part, paths[part]) != 0) return OBJ_R_TOO_LONG;
  }
  // Another process writing this object file keeps it: nothing is deleted under it.
  if (objfile_writer_elsewhere(paths[5])) return OBJ_R_FILE_D05;
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) std::remove(paths[part]);
  // Work files and copies of the old object file have nothing to finish any more.
  objfile_work_discard(desc->name);
  objfile_snapshot_drop(desc->name);
  if (objfile_mark_writer(desc->name) != 0) return OBJ_R_FILE_D05;
  const int result = make_files(request, paths);
  if (result != OBJ_OK) {
    // A create that failed leaves no object file behind (the one it replaced was removed).
    for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) std::remove(paths[part]);
    objfile_unmark_writer(desc->name);
  }
  return result;
}
