// Import scaling: imports a generated text of N objects with five attributes each (a type line,
// two numbers, a text and a two-element list) into a new object file, for N = 10,000 and
// 100,000, and prints the time of each import and their ratio. The import makes one record write
// per attribute line and finds each name through a B-tree key, so ten times the objects should
// take about ten times as long (a little more for the deeper trees).
//
// Usage: bench_import_scaling [directory]   (default: OBJDB_TEST_TMP, else /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "objdb/objdb.h"

namespace {

void write_text(const std::string& path, int objects) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (int i = 0; i < objects; ++i) {
    std::fprintf(out,
                 "Object: object-%07d\n"
                 "  Type : kind-%d\n"
                 "  flow : %d.5\n"
                 "  size : %d\n"
                 "  label : item %d /* a comment */\n"
                 "  tags : red,\n"
                 "         tag-%d\n",
                 i, i % 7, i, i % 1000, i, i);
  }
  std::fclose(out);
}

double import_seconds(const std::string& dir, int objects) {
  const std::string text = dir + "/bench-import-" + std::to_string(objects) + ".txt";
  const std::string objfile = dir + "/bench-import-" + std::to_string(objects);
  write_text(text, objects);
  const auto start = std::chrono::steady_clock::now();
  const int ok = _qe_ld_50(objfile.c_str(), text.c_str());
  const auto end = std::chrono::steady_clock::now();
  if (ok != 1) {
    std::fprintf(stderr, "import of %d objects failed with %d\n", objects, _qe_ld_55());
    std::exit(1);
  }
  std::remove(text.c_str());
  for (int part = 1; part <= 5; ++part)
    std::remove((objfile + ".d0" + std::to_string(part)).c_str());
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("OBJDB_TEST_TMP");
  const std::string dir = argc > 1 ? argv[1] : (env != nullptr && *env ? env : "/tmp");
  if (_qe_ld_3() != 1) {
    std::fprintf(stderr, "library start failed\n");
    return 1;
  }
  const double small = import_seconds(dir, 10000);
  const double large = import_seconds(dir, 100000);
  _qe_ld_4();
  std::printf("import of  10,000 objects x 5 attributes: %8.3f s (%.1f us per object)\n", small,
              small / 10000 * 1e6);
  std::printf("import of 100,000 objects x 5 attributes: %8.3f s (%.1f us per object)\n", large,
              large / 100000 * 1e6);
  std::printf("ratio 100,000 / 10,000: %.2f (linear: 10)\n", large / small);
  return 0;
}
