// Result codes of the object layer: 0 for success, a positive code for each kind of failure.
// The dispatcher stores them in the request block's `result`; the record engine's negative codes
// never appear there (they go to `engine_result`). OBJ_R_FILE_D01 to OBJ_R_FILE_D05 belong to
// the files ".d01" to ".d05" of an object file throughout, in that order. The numbers are part
// of the library's interface: hosts compare them.
#pragma once

enum obj_result_code {
  OBJ_OK = 0,
  OBJ_R_NO_OBJECT = 1,            // no such object; ops 12-14: no object found
  OBJ_R_NO_ATTRIBUTE = 3,         // no such attribute, or nothing to report
  OBJ_R_OBJECT_WRITE = 4,         // deleting or rewriting an object record failed
  OBJ_R_ATTRIBUTE_WRITE = 5,      // writing or deleting an attribute record failed
  OBJ_R_ATTRIBUTE_EXISTS = 8,     // attribute exists already
  OBJ_R_OBJECT_CREATE = 9,        // writing an object record (or a copied record) failed
  OBJ_R_OBJECT_EXISTS = 10,       // object exists already
  OBJ_R_BAD_OP = 11,              // operation code outside 1-28, or one this build lacks
  OBJ_R_ENGINE_START = 12,        // opening the engine session or switching locking on failed
  OBJ_R_NOT_STARTED = 13,         // called before library start or after library end
  OBJ_R_TOO_LONG = 14,            // an argument does not fit its fixed-size field
  OBJ_R_HEADER_WRITE = 17,        // writing or positioning in ".d05" failed
  OBJ_R_CLOSE_D01 = 18,           // closing ".d01" failed
  OBJ_R_CLOSE_D02 = 19,           // closing ".d02" failed
  OBJ_R_CLOSE_D05 = 20,           // closing ".d05" failed
  OBJ_R_FILE_D01 = 21,            // ".d01" missing, or creating or opening it failed
  OBJ_R_FILE_D02 = 22,            // ".d02" likewise
  OBJ_R_FILE_D03 = 23,            // ".d03" likewise
  OBJ_R_FILE_D04 = 24,            // ".d04" likewise
  OBJ_R_FILE_D05 = 25,            // ".d05" likewise, unreadable header, or wrong version
  OBJ_R_TEXT_OPEN = 26,           // opening the text file or its work copy failed
  OBJ_R_TEXT_LIST_OPEN = 27,      // the text ended inside a list value
  OBJ_R_TEXT_NO_COLON = 29,       // a line without a colon outside a list value
  OBJ_R_TEXT_CLOSE = 30,          // closing the text file failed
  OBJ_R_TEXT_NO_NAME = 31,        // a line without attribute name outside a list value
  OBJ_R_TEXT_NAME_IN_LIST = 32,   // a line with an attribute name inside a list value
  OBJ_R_REPORT_CREATE = 33,       // creating the error report file failed
  OBJ_R_OUTPUT_CREATE = 34,       // creating the output text file failed
  OBJ_R_WALK = 35,                // the record engine failed while walking records
  OBJ_R_READ_ONLY = 36,           // the operation needs an object file open for writing
  OBJ_R_COPY_CREATE = 37,         // copying a data file: creating the new data file failed
  OBJ_R_COPY_INDEX_OPEN = 38,     // copying a data file: opening the source's index failed
  OBJ_R_COPY_SOURCE_OPEN = 39,    // copying a data file: opening the source failed
  OBJ_R_CONVERT_OBJECTS = 41,     // converting or reorganising the object records failed
  OBJ_R_CONVERT_ATTRIBUTES = 42,  // converting or reorganising the attribute records failed
  OBJ_R_REBUILD_OPEN = 43,        // rebuilding or indexing a data file: opening it failed
  OBJ_R_REBUILD_CLOSE = 44,       // rebuilding or indexing a data file: closing it failed
  OBJ_R_REBUILD_INDEX = 45,       // rebuilding or indexing a data file: building the index failed
  OBJ_R_REBUILD_D01 = 46,         // close with rebuild: rebuilding ".d01" and ".d03" failed
  OBJ_R_REBUILD_D02 = 47,         // close with rebuild: rebuilding ".d02" and ".d04" failed
  // Codes of our own.
  OBJ_R_BUSY = 48,                // another process holds the object file for writing: a check,
                                  // backup, copy, delete or export of it is refused; with
                                  // locking on, a read kept meeting another process's changes
  OBJ_R_TEXT_COMMENT_OPEN = 49,   // import: a comment still open at the end of the text
  OBJ_R_TEXT_NO_OBJECT_NAME = 50, // import: an object line without a name
  OBJ_R_COPY_WRITE = 51,          // a backup or copy could not be written whole (no space, no
                                  // permission): the previous backup or target is as it was
  OBJ_R_CHECK_FAILED = 52,        // a reorganisation ended, but the check of its result still
                                  // finds disagreements (objdb_check_file names them)
  OBJ_R_WRONG_KEY = 53,           // the records do not decode with the scrambling key in use
                                  // (OBJDB_SCRAMBLE_KEY or rec_set_scrambling_key): the object
                                  // file is refused, nothing read or written
};
