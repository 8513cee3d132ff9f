// JSON export and import of whole object files, and the text export's report of lossy values
// (cli_interchange.h).
#include "cli_interchange.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "cli_codes.h"
#include "cli_contents.h"
#include "cli_json.h"
#include "cli_progress.h"
#include "cli_session.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/objdb_close.h"
#include "objdb/objdb_codes.h"

namespace {

// Moves whole objects between an object file and JSON, and reports the values that the object text
// would change. Reading goes through cli_each_object: cli_read_objects collects copies from it,
// and cli_report_text_losses looks at each object in passing. Export ends the library once the
// objects are in memory and only then builds the document. Import reads and checks the whole
// document before it starts the library, then builds a work file and puts it in place last.
// cli_each_object needs the library running, while export and import start and end it themselves.
constexpr int WHAT_BYTES = 1024;

// Opens objfile read-only after checking that it is there. 0 or CLI_EXIT_FAILED.
int open_to_read(const char* command, const char* objfile) {
  int rc = cli_require_objfile(command, objfile);
  if (rc != 0) return rc;
  if (objdb_open_file_read_only(objfile)) return 0;
  char what[WHAT_BYTES];
  std::snprintf(what, sizeof what, "cannot open '%.500s'", objfile);
  return cli_report_last(command, what);
}

// Writes objects into the object file work (open for writing), with a progress bar. 0 or
// CLI_EXIT_FAILED after a message.
int write_objects(const char* command, const char* work, const std::vector<cli_object>& objects) {
  cli_progress bar;
  cli_progress_begin(&bar, "import", 0);
  const int64_t total = static_cast<int64_t>(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    std::string failed;
    int code = cli_write_object(work, objects[i], &failed);
    if (code != OBJDB_OK) {
      cli_progress_end(&bar, 0);
      char what[WHAT_BYTES];
      // cli_write_object clears failed first and fills it only when a value write fails after the
      // object was created.
      if (failed.empty()) {
        std::snprintf(what, sizeof what, "cannot create object '%.300s' (objects[%zu])",
                      objects[i].name.c_str(), i);
      } else {
        std::snprintf(what, sizeof what, "cannot write '%.300s' of object '%.300s' (objects[%zu])",
                      failed.c_str(), objects[i].name.c_str(), i);
      }
      return cli_report_code(command, what, code, objdb_engine_result());
    }
    // Shows progress for one object in 256: with 600 objects at i = 0, 256 and 512, before the
    // closing call below.
    if ((i & 255) == 0) cli_progress_show(&bar, static_cast<int64_t>(i), total);
  }
  // An import of no objects has total 0; 1 is passed instead so that the bar never gets a total of
  // zero.
  cli_progress_show(&bar, total, total > 0 ? total : 1);
  cli_progress_end(&bar, 1);
  return 0;
}

// Reads the whole file at path ("-": standard input) into text. 0, or -1.
int read_whole(const char* path, std::string* text) {
  std::ostringstream all;
  if (std::strcmp(path, "-") == 0) {
    // Empty input inserts nothing and sets only the failbit of all; text is then empty, and the
    // JSON parse in cli_import_json turns it down.
    all << std::cin.rdbuf();
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) return -1;
    all << in.rdbuf();
    if (in.bad()) return -1;
  }
  *text = all.str();
  return 0;
}

}  // namespace

int cli_each_object(const char* command, const char* objfile,
                    const std::vector<std::string>& names,
                    const std::function<void(const cli_object&)>& each) {
  int rc = open_to_read(command, objfile);
  if (rc != 0) return rc;
  // All objects: their names are held once, as the library gives them (one block), and each
  // object is read into the same cli_object.
  char* all = nullptr;
  if (names.empty()) {
    int code = cli_read_object_name_list(objfile, &all);
    if (code != OBJDB_OK) return cli_report_code(command, "cannot list the objects", code, 0);
  }
  // at walks through the block while all keeps its start, which std::free needs.
  const char* at = all;
  size_t given = 0;
  std::string name;
  cli_object object;
  for (;;) {
    // A non-null all marks the walk over every object. An object file without objects gives an
    // empty string, not null, so the first cli_next_element ends the loop.
    if (all != nullptr) {
      if (!cli_next_element(&at, &name)) break;
    } else {
      if (given == names.size()) break;
      name = names[given++];
    }
    int code = cli_read_object(objfile, name, &object);
    if (code != OBJDB_OK) {
      // name holds its own copy of the element, so the list can be freed before the message that
      // prints the name.
      std::free(all);
      char what[WHAT_BYTES];
      if (code == OBJDB_NO_OBJECT) {
        std::snprintf(what, sizeof what, "no object '%.300s' in '%.400s'", name.c_str(), objfile);
      } else {
        std::snprintf(what, sizeof what, "cannot read object '%.300s'", name.c_str());
      }
      return cli_report_code(command, what, code, code == OBJDB_NO_OBJECT ? 0 : objdb_engine_result());
    }
    each(object);
  }
  std::free(all);
  return 0;
}

int cli_read_objects(const char* command, const char* objfile,
                     const std::vector<std::string>& names, std::vector<cli_object>* out) {
  out->clear();
  // The copy is needed because cli_each_object overwrites its one object on the next round. After
  // a failure, out keeps the objects read before it.
  return cli_each_object(command, objfile, names,
                         [out](const cli_object& object) { out->push_back(object); });
}

int cli_export_json(const cli_args* a, const char* objfile, const char* path,
                    const std::vector<std::string>& names) {
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  std::vector<cli_object> objects;
  int rc = cli_read_objects(a->command->name, objfile, names, &objects);
  // Ended before rc is looked at, so a failed read ends the library too. The objects own their
  // strings and need nothing more from it.
  cli_library_end();
  if (rc != 0) return rc;
  nlohmann::ordered_json document = cli_json_document();
  for (const cli_object& object : objects) document["objects"].push_back(cli_json_object(object));
  if (std::strcmp(path, "-") == 0) {
    cli_json_print(document);
    return 0;
  }
  // dump throws on a string that is not UTF-8; cli_json_text prevents that for names and texts by
  // writing such bytes as hex.
  std::string text = document.dump(2) + "\n";
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr)
    return cli_report(a->command->name, "cannot create '%.500s': %s", path, std::strerror(errno));
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // errno is kept here because fclose and remove may change it before the message is made.
  int saved = errno;
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up first here. An
  // earlier fwrite error keeps its own errno.
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    std::remove(path);
    return cli_report(a->command->name, "cannot write '%.500s': %s", path, std::strerror(saved));
  }
  return 0;
}

int cli_import_json(const cli_args* a, const char* objfile, const char* path, int existing) {
  const char* command = a->command->name;
  std::string text;
  if (read_whole(path, &text) != 0)
    return cli_report(command, "cannot read '%.500s': %s", path, std::strerror(errno));
  // The false turns exceptions off: a syntax error gives a discarded value, which the next test
  // catches.
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false);
  if (document.is_discarded())
    return cli_report(command, "'%.500s' is no JSON document", path);
  std::vector<cli_object> objects;
  std::string fault;
  if (cli_json_read_document(document, &objects, &fault) != 0)
    return cli_report(command, "'%.500s': %s", path, fault.c_str());

  char work[CLI_PATH_BYTES];
  if (cli_work_objfile(objfile, work, sizeof work) != 0)
    return cli_report_code(command, "the object file's name is too long", OBJDB_TOO_LONG, 0);
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  cli_remove_work(work);
  int rc = 0;
  // Either arm is true on failure. With existing, the work file starts as a copy of objfile, and
  // both the copy's result and the presence of the work files are checked; otherwise it starts
  // empty.
  if (existing ? !objdb_copy_file(objfile, work) || cli_objfile_missing(work) != 0
               : !objdb_create_file(work)) {
    rc = cli_report_last(command, existing ? "cannot copy the object file to its work name"
                                           : "cannot create the object file");
  }
  // From here each step runs only while rc is 0, so the first failure decides the message and the
  // later steps are skipped.
  if (rc == 0 && !objdb_open_file(work)) rc = cli_report_last(command, "cannot open the work copy");
  if (rc == 0) rc = write_objects(command, work, objects);
  if (rc == 0 && !objdb_close_auto(work))
    rc = cli_report_last(command, "closing the imported object file failed");
  // Reached on success and failure alike, and before cli_put_in_place, so that the library has let
  // go of the work file when it takes objfile's name.
  cli_library_end();
  int placed = 0;
  if (rc == 0) {
    placed = cli_put_in_place(work, objfile);
    if (placed != 0)
      rc = cli_report_not_in_place(command, "the imported object file", objfile, placed);
  }
  if (rc != 0) {
    cli_remove_work(work);
    // placed is still 0 when the build failed, and objfile was then not touched. After -2 from
    // cli_put_in_place neither closing line is printed, as neither could be vouched for.
    if (placed != -2)
      std::fprintf(stderr, existing || cli_objfile_any_exists(objfile)
                               ? "the object file is as it was before the import\n"
                               : "no object file was made\n");
  }
  return rc;
}

int cli_report_text_losses(const char* command, const char* objfile,
                           const std::vector<std::string>& names) {
  int named = 0;
  cli_each_object(command, objfile, names, [command, &named](const cli_object& object) {
    // Counts at most one for the object itself, with the first reason found, and its attributes
    // are still checked: a bad type list and two bad attributes add 3.
    if (const char* why = cli_text_cannot_hold_object(object)) {
      // Dumping the name as JSON quotes it and escapes line ends, so each report stays on one
      // line.
      std::fprintf(stderr, "objdb %s: object %s does not survive the object text: %s\n",
                   command, cli_json_text(object.name).dump().c_str(), why);
      named += 1;
    }
    for (const cli_attribute& attribute : object.attributes) {
      if (const char* why = cli_text_cannot_hold(attribute)) {
        std::fprintf(stderr,
                     "objdb %s: object %s, attribute %s does not survive the object text: %s\n",
                     command, cli_json_text(object.name).dump().c_str(),
                     cli_json_text(attribute.name).dump().c_str(), why);
        named += 1;
      }
    }
  });
  if (named > 0)
    std::fprintf(stderr, "objdb %s: 'export --json' keeps %s exactly\n", command,
                 named == 1 ? "it" : "them");
  return named;
}
