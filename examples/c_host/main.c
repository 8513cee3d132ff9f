/* A C host of objdb, built with pkg-config:
 *
 *     cc -std=c99 -o c_host main.c $(pkg-config --cflags --libs objdb)
 *     ./c_host /tmp/objdb-example
 *
 * It makes a parent object file and a plant object file in the folder given, sets values of
 * every kind, reads them back along the type chain and through the parent, queries the plant,
 * exports it as object text and imports that into a third object file. */
#include <stdio.h>

#include <objdb/objdb_calls.h>

/* Prints the library's outcome of the call that failed and leaves with 1. */
static int failed(const char* what) {
  char text[64];
  fprintf(stderr, "c_host: %s failed: %s (engine %d)\n", what, objdb_result_text(text),
          objdb_engine_result());
  objdb_end();
  return 1;
}

int main(int argc, char** argv) {
  char base[512], plant[512], copy[512], text_file[512];
  char value[6144], kind[2], names[1024];
  double number = 0.0;
  const char* dir = argc > 1 ? argv[1] : ".";
  snprintf(base, sizeof base, "%s/base", dir);
  snprintf(plant, sizeof plant, "%s/plant", dir);
  snprintf(copy, sizeof copy, "%s/copy", dir);
  snprintf(text_file, sizeof text_file, "%s/plant.txt", dir);

  if (!objdb_start()) return failed("start");
  printf("objdb %s (header %d.%d.%d)\n", objdb_version(), OBJDB_VERSION_MAJOR,
         OBJDB_VERSION_MINOR, OBJDB_VERSION_PATCH);

  /* A parent object file with a site for every pump. */
  if (!objdb_create_file(base)) return failed("create base");
  if (!objdb_create_object(base, "pump-1", "")) return failed("create base pump-1");
  if (!objdb_set_text(base, "pump-1", "site", "north hall")) return failed("set site");

  /* The plant: a type object and a pump of that type, with a text, a list and a number. */
  if (!objdb_create_file(plant)) return failed("create plant");
  if (!objdb_create_object(plant, "machine", "")) return failed("create machine");
  if (!objdb_set_text(plant, "machine", "maker", "ACME")) return failed("set maker");
  if (!objdb_create_object(plant, "pump-1", "machine")) return failed("create pump-1");
  if (!objdb_set_text(plant, "pump-1", "name", "Feed pump")) return failed("set name");
  if (!objdb_set_list(plant, "pump-1", "ports", "inlet\noutlet")) return failed("set ports");
  if (!objdb_set_number(plant, "pump-1", "flow", 12.5)) return failed("set flow");
  if (!objdb_set_parents(plant, base)) return failed("set parents");

  if (!objdb_get_number(plant, "pump-1", "flow", &number, "")) return failed("get flow");
  printf("flow: %g\n", number);
  if (!objdb_get_any(plant, "pump-1", "ports", value, kind, &number, "")) {
    return failed("get ports");
  }
  printf("ports (kind %s): %s\n", kind, value);
  if (!objdb_get_text(plant, "pump-1", "maker", value, "inherit")) return failed("get maker");
  printf("maker, from the type: %s\n", value);
  if (!objdb_get_text(plant, "pump-1", "site", value, "")) return failed("get site");
  printf("site, from the parent: %s\n", value);

  {
    char condition[] = "flow:12.5";
    char end[] = "";
    char* conditions[2];
    conditions[0] = condition;
    conditions[1] = end;
    if (!objdb_find(plant, conditions, names, (int)sizeof names)) return failed("find");
    printf("flow 12.5: %s\n", names);
  }

  if (!objdb_export(plant, text_file, "")) return failed("export");
  if (!objdb_import_new(copy, text_file)) return failed("import");
  if (!objdb_object_names(copy, names, (int)sizeof names)) return failed("list copy");
  for (char* c = names; *c != '\0'; ++c) {
    if (*c == '\n') *c = ' ';
  }
  printf("imported: %s\n", names);
  if (!objdb_get_number(copy, "pump-1", "flow", &number, "") || number != 12.5) {
    return failed("get copied flow");
  }
  printf("copied flow: %g\n", number);
  objdb_end();
  return 0;
}
