/* A host written in C99 against objdb_calls.h alone: it builds in the test program as C, so
 * the readable header is proven to compile as C with warnings as errors, and its round trip
 * exercises the wrappers from C linkage. */
#include <string.h>

#include "objdb/objdb_calls.h"

#include "calls_c_host.h"

/* Each step that goes wrong returns its own number, so that the test names the failing one. */
int hosts_c_round_trip(const char* objfile) {
  char text[6144];
  char kind[2];
  double number = 0.0;
  char names[256];
  char condition[] = "flow:12.5";
  char end[] = "";
  char* conditions[3];
  conditions[0] = condition;
  conditions[1] = end;
  conditions[2] = 0;

  if (!objdb_start()) return 1;
  if (!objdb_create_file(objfile)) return 2;
  if (!objdb_create_object(objfile, "machine", "")) return 3;
  if (!objdb_set_text(objfile, "machine", "maker", "ACME")) return 4;
  if (!objdb_create_object(objfile, "pump-1", "machine")) return 5;
  if (!objdb_set_number(objfile, "pump-1", "flow", 12.5)) return 6;
  if (!objdb_set_list(objfile, "pump-1", "ports", "in\nout")) return 7;
  if (!objdb_get_number(objfile, "pump-1", "flow", &number, "") || number != 12.5) return 8;
  if (!objdb_get_any(objfile, "pump-1", "ports", text, kind, &number, "") ||
      strcmp(text, "in\nout") != 0 || strcmp(kind, "x") != 0) {
    return 9;
  }
  if (objdb_get_text(objfile, "pump-1", "maker", text, "")) return 10; /* not without types */
  if (!objdb_get_text(objfile, "pump-1", "maker", text, "inherit") || strcmp(text, "ACME") != 0) {
    return 11;
  }
  if (!objdb_find(objfile, conditions, names, (int)sizeof names) || strcmp(names, "pump-1") != 0) {
    return 12;
  }
  if (objdb_create_object(objfile, "pump-1", "") || objdb_result() != 10) return 13;
  if (objdb_simple_delete_attribute(objfile, "pump-1", "nothing") != 3) return 14;
  if (!objdb_end()) return 15;
  if (objdb_result() != 13) return 16; /* the library has ended */
  return 0;
}
