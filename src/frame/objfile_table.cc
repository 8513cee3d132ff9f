// The table of open object files: finding an object file by the files it names, opening on
// first use with eviction of the object file opened longest ago, closing with the later slots
// moving up, and the dispatch of a call on a named object file.
#include "frame/objfile_table.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "frame/obj_dispatch.h"
#include "engine/data/rec_data_cache.h"
#include "engine/data/rec_file_io.h"
#include "frame/obj_request_block.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_set.h"
#include "util32.h"

objfile_desc objfile_table[OBJFILE_SLOTS];
int32_t objfile_count = 0;
objfile_desc objfile_scratch;

namespace {

struct file_identity {
  bool known;
  uint64_t device;
  uint64_t inode;
};

bool name_fits(const char* name) {
  return std::strlen(name) <= static_cast<size_t>(OBJFILE_NAME_MAX_CHARS);
}

// An object file is the files it names: its ".d01" identifies it.
file_identity identity_of(const char* name) {
  char path[OBJFILE_PATH_BYTES];
  objfile_part_path(name, 1, path);
  struct stat info;
  if (::stat(path, &info) != 0) return {false, 0, 0};
  return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

void remember_identity(objfile_desc* desc) {
  file_identity id = identity_of(desc->name);
  desc->identity_known = id.known ? 1 : 0;
  desc->identity_device = id.device;
  desc->identity_inode = id.inode;
}

// The request block for a call on the object file *name (a null name is the empty one), or
// null when the library is not started or the name does not fit (result OBJ_R_TOO_LONG).
obj_request* begin_call(const char** name) {
  obj_request* request = obj_request_block();
  if (request == nullptr) return nullptr;
  rec_io_clear_cause();  // a failure of this call is described, not one of an earlier call
  if (*name == nullptr) *name = "";
  if (!name_fits(*name)) {
    request->result = OBJ_R_TOO_LONG;
    return nullptr;
  }
  return request;
}

}  // namespace

static int close_slot(obj_request* request, int slot, int32_t op);

int objfile_find(const char* name) {
  if (name == nullptr || !name_fits(name)) return -1;
  // The name a slot was opened under names its object file, even when its ".d01" was replaced
  // or removed since (so that it can still be closed). Hosts name an object file the same way
  // call after call, so this answers most calls without asking the file system.
  for (int i = 0; i < objfile_count; ++i) {
    if (std::strcmp(objfile_table[i].name, name) == 0) return i;
  }
  // Another spelling of an open object file's path shares its slot: the files are the same.
  file_identity id = identity_of(name);
  if (!id.known) return -1;
  for (int i = 0; i < objfile_count; ++i) {
    const objfile_desc& desc = objfile_table[i];
    if (desc.identity_known && desc.identity_device == id.device &&
        desc.identity_inode == id.inode)
      return i;
  }
  return -1;
}

int objfile_open(const char* name, int32_t op) {
  obj_request* request = begin_call(&name);
  if (request == nullptr) return 0;
  int slot = objfile_find(name);
  if (slot >= 0) {
    request->objfile = &objfile_table[slot];
    return 1;
  }
  if (op == OBJ_OP_OPEN_WRITE || op == OBJ_OP_OPEN_READ) {
    for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
      char path[OBJFILE_PATH_BYTES];
      objfile_part_path(name, part, path);
      if (!ffile_exists(path)) {
        request->result = OBJ_R_FILE_D01 + part - 1;
        return 0;
      }
    }
  }
  if (objfile_count == OBJFILE_SLOTS && !close_slot(request, 0, OBJ_OP_CLOSE)) return 0;
  objfile_desc* desc = &objfile_table[objfile_count];
  std::memset(desc, 0, sizeof *desc);
  request->objfile = desc;
  std::memcpy(desc->name, name, std::strlen(name) + 1);
  request->op = op;
  obj_dispatch(request);
  if (request->result != OBJ_OK) {
    std::memset(desc, 0, sizeof *desc);
    return 0;
  }
  remember_identity(desc);
  ++objfile_count;
  return 1;
}

// Closes the object file of slot with op and moves the later slots up by one; the slot is
// freed whatever the close's result.
static int close_slot(obj_request* request, int slot, int32_t op) {
  request->objfile = &objfile_table[slot];
  request->op = op;
  obj_dispatch(request);
  --objfile_count;
  for (int i = slot; i < OBJFILE_SLOTS - 1; ++i) objfile_table[i] = objfile_table[i + 1];
  return request->result == OBJ_OK ? 1 : 0;
}

int objfile_close(const char* name, int32_t op) {
  obj_request* request = obj_request_block();
  if (request == nullptr) return 0;
  int slot = objfile_find(name);
  if (slot < 0) return 1;
  return close_slot(request, slot, op);
}

void objfile_close_all(int32_t op) {
  obj_request* request = obj_request_block();
  if (request == nullptr) return;
  while (objfile_count > 0) close_slot(request, 0, op);
}

int obj_call(const char* name) {
  obj_request* request = begin_call(&name);
  if (request == nullptr) return 0;
  int slot = objfile_find(name);
  int32_t kept_op = request->op;
  if (slot >= 0 && objfile_write_failed(&objfile_table[slot], request->session)) {
    // A write to it failed earlier: it is closed (the writer mark stays) and opened again, which
    // repairs it, before anything more is read or written.
    close_slot(request, slot, OBJ_OP_CLOSE);
    request->op = kept_op;
    slot = -1;
  }
  if (slot >= 0) {
    request->objfile = &objfile_table[slot];
  } else {
    if (!objfile_open(name, OBJ_OP_OPEN_WRITE)) return 0;
    request->op = kept_op;
  }
  // The blocks of data files this call reads are kept for the rest of the call only.
  rec_data_cache_begin_call();
  obj_dispatch(request);
  rec_data_cache_end_call();
  return request->result == OBJ_OK ? 1 : 0;
}
