// objdb: the command-line tool over the library's exports.
#include <cstdio>
#include <cstring>

#include "objdb/objdb.h"

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "version") == 0)) {
    std::printf("objdb %s\n", objdb_version());
    return 0;
  }
  std::fprintf(stderr, "usage: objdb --version\n");
  return 2;
}
