// The operation codes: what a request's `op` names. The frame fills them in and dispatches on
// them; the object layer reads them where an operation's handling depends on which one runs.
#pragma once

#include <cstdint>

constexpr int32_t OBJ_OP_FIRST = 1;
constexpr int32_t OBJ_OP_LAST = 28;

// The operation codes.
enum obj_op_code : int32_t {
  OBJ_OP_CREATE_OBJECT = 1,
  OBJ_OP_DELETE_OBJECT = 2,
  OBJ_OP_TEST_OBJECT = 3,
  OBJ_OP_ADD_ATTRIBUTE = 4,
  OBJ_OP_DELETE_ATTRIBUTE = 5,
  OBJ_OP_ADD_VALUE = 6,
  OBJ_OP_EMPTY_VALUE = 7,
  OBJ_OP_READ_VALUE = 8,
  OBJ_OP_LIST_ATTRIBUTES = 9,
  OBJ_OP_FIRST_ATTRIBUTE = 10,
  OBJ_OP_NEXT_ATTRIBUTE = 11,
  OBJ_OP_LIST_OBJECTS = 12,
  OBJ_OP_SELECT_LISTED = 13,
  OBJ_OP_SELECT_ALL = 14,
  OBJ_OP_IMPORT_NEW = 15,
  OBJ_OP_IMPORT_EXISTING = 16,
  OBJ_OP_EXPORT = 17,
  OBJ_OP_ENGINE_START = 18,
  OBJ_OP_ENGINE_START_LOCKING = 19,
  OBJ_OP_CREATE_FILE = 20,
  OBJ_OP_OPEN_WRITE = 21,
  OBJ_OP_OPEN_READ = 22,
  OBJ_OP_CLOSE_REBUILD = 23,
  OBJ_OP_CLOSE = 24,
  OBJ_OP_ENGINE_STOP = 25,
  OBJ_OP_SET_VALUE = 26,
  OBJ_OP_TYPE_CLOSURE = 27,
  OBJ_OP_REORGANISE = 28,
};
