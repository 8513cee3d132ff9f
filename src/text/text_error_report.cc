// Writing the error report of a failed import, and deleting it after a good one. The report is
// closed in either case, so that error_file never outlives the import.
#include "text/text_error_report.h"

#include <cstdio>

#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_error_text.h"

int obj_report_error(obj_request* request, int code) {
  char text[OBJ_ERROR_TEXT_BYTES];
  obj_error_text(code, text);
  if (request->error_file != nullptr) {
    std::fprintf(request->error_file, "\nFATAL ERROR in the following line: (line number %d)",
                 static_cast<int>(request->line_number));
    std::fprintf(request->error_file, "\n>>>%s<<<", request->line);
    std::fprintf(request->error_file, "\n     %s", text);
    std::fclose(request->error_file);
    request->error_file = nullptr;
  }
  return code;
}

int obj_finish_import(obj_request* request) {
  if (request->read_error != OBJ_OK) return obj_report_error(request, request->read_error);
  if (request->in_list_value) return obj_report_error(request, OBJ_R_TEXT_LIST_OPEN);
  if (request->error_file != nullptr) {
    std::fclose(request->error_file);
    request->error_file = nullptr;
  }
  std::remove(request->error_path);
  return OBJ_OK;
}
