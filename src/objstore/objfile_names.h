// The names of the files of an object file and of the library's own files beside it. Every
// such name is the base name followed by a fixed suffix and, for the numbered kinds, a digit;
// objfile_name is the one place that forms them.
#pragma once

#include <cstddef>

constexpr int OBJFILE_PART_COUNT = 5;  // the files ".d01" to ".d05" of an object file

enum objfile_name_kind {
  OBJFILE_NAME_PART,         // ".d01" ... ".d05": the files of the object file (part 1-5)
  OBJFILE_NAME_WORK,         // ".work.d01" ... ".work.d05": a replacement being written (1-5)
  OBJFILE_NAME_WORK_READY,   // ".work.ready": every replacement file is complete
  OBJFILE_NAME_WRITER_MARK,  // ".open": a writer has the object file open
  OBJFILE_NAME_SNAPSHOT,     // ".__tmp0" ... ".__tmp5": 0 is the mark, 1-5 the copies of an import
  OBJFILE_NAME_COPY,         // ".copy": a file copied whole before it is renamed over base
  OBJFILE_NAME_BACKUP,       // ".bk1" ... ".bk5": the backup of each part (1-5)
  OBJFILE_NAME_SOURCE_COPY,  // ".b01" ... ".b05": the copy of each part that a reorganisation or
                             // a conversion works from (1-5)
  OBJFILE_NAME_FRESH,        // ".n01", ".n02": a data file a reorganisation writes anew (1-2)
  OBJFILE_NAME_CONVERT_MARK, // ".bcv": a conversion is under way
};

// Forms the name of kind (with part for the numbered kinds; ignored by the others) from base
// into out (size bytes): 0, or OBJ_R_TOO_LONG with out empty when base is null, the name does
// not fit or part is outside the kind's range. A name is never cut short.
int objfile_name(char* out, size_t size, const char* base, objfile_name_kind kind, int part);
