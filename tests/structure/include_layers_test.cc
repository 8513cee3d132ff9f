// The layers of the source tree include only what lies below them: src/engine nothing of the
// object layer, the text layer, the frame or the API; src/objstore and src/text nothing of the
// frame or the API; src/frame nothing of the API; and the tool nothing but its own headers and
// the public ones under include/. Every include is resolved the way the build resolves it
// (beside the including file first, then src/, include/ and include/objdb/), so that a relative
// path or a bare name that reaches a forbidden file is caught as well as a layer-prefixed one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_test.h"

namespace fs = std::filesystem;

namespace {

// Files under from may include nothing under a forbidden folder; with only set, nothing outside
// the allowed folders (files outside the tree, the system's headers, are not looked at).
struct layer_rule {
  const char* from;
  std::vector<std::string> folders;
  bool only;  // folders are the allowed ones rather than the forbidden ones
};

const layer_rule kRules[] = {
    {"src/engine/", {"src/frame/", "src/objstore/", "src/text/", "src/api/"}, false},
    {"src/objstore/", {"src/frame/", "src/api/"}, false},
    {"src/text/", {"src/frame/", "src/api/"}, false},
    {"src/frame/", {"src/api/"}, false},
    {"tools/", {"tools/", "include/"}, true},
};

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The name an #include line names ("x.h" or <x.h>), or empty when the line is no include.
std::string included_name(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return "";
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
  at = line.find_first_of("\"<", at + 7);
  if (at == std::string::npos) return "";
  const size_t end = line.find(line[at] == '"' ? '"' : '>', at + 1);
  return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

// The file an include of name from the file at resolves to, relative to root ("src/x/y.h"), or
// empty when no file of the tree answers to it.
std::string resolve(const fs::path& root, const fs::path& at, const std::string& name) {
  const fs::path candidates[] = {at.parent_path() / name, root / "src" / name,
                                 root / "include" / name, root / "include" / "objdb" / name};
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    const fs::path relative = fs::weakly_canonical(candidate).lexically_relative(
        fs::weakly_canonical(root));
    const std::string text = relative.generic_string();
    if (text.empty() || starts_with(text, "..")) return "";
    return text;
  }
  return "";
}

bool breaks(const layer_rule& rule, const std::string& target) {
  bool listed = false;
  for (const std::string& folder : rule.folders) listed = listed || starts_with(target, folder);
  return rule.only ? !listed : listed;
}

// Every include under root that a rule forbids, as "file:line: name -> resolved file".
std::vector<std::string> layer_breaches(const fs::path& root) {
  std::vector<std::string> found;
  for (const layer_rule& rule : kRules) {
    const fs::path folder = root / rule.from;
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cc" && ext != ".hpp")) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::string name = included_name(line);
        if (name.empty()) continue;
        const std::string target = resolve(root, entry.path(), name);
        if (target.empty() || !breaks(rule, target)) continue;
        const std::string file = entry.path().lexically_relative(root).generic_string();
        found.push_back(file + ":" + std::to_string(number) + ": " + name + " -> " + target);
      }
    }
  }
  return found;
}

TEST(IncludeLayers, TheSourceTreeIncludesOnlyDownward) {
  const fs::path root = OBJDB_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / "src" / "engine")) << root;
  ASSERT_TRUE(fs::is_directory(root / "tools")) << root;
  std::string listing;
  for (const std::string& breach : layer_breaches(root)) listing += breach + "\n";
  EXPECT_EQ(listing, "");
}

struct IncludeLayersFixture : ScratchTest {
  IncludeLayersFixture() : ScratchTest("layers") {}

  void write(const std::string& name, const std::string& text) {
    const fs::path file = fs::path(dir) / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
};

// A small tree with one breach of each kind beside includes that every rule allows: only the
// breaches are reported, each with the file it reached.
TEST_F(IncludeLayersFixture, EachForbiddenIncludeIsReportedAndNothingElse) {
  for (const char* header : {"src/api/a.h", "src/frame/f.h", "src/objstore/o.h", "src/text/t.h",
                             "src/engine/data/e.h", "include/objdb/pub.h", "tools/own.h"})
    write(header, "#pragma once\n");
  write("src/engine/data/e.cc",
        "#include \"engine/data/e.h\"\n#include <cstdio>\n#include \"util32.h\"\n"
        "#include \"objdb/pub.h\"\n#include \"objstore/o.h\"\n");
  write("src/engine/data/up.cc", "#include \"../../text/t.h\"\n");
  write("src/objstore/o.cc",
        "#include \"objstore/o.h\"\n#include \"engine/data/e.h\"\n#include \"text/t.h\"\n"
        "  #  include \"frame/f.h\"\n");
  write("src/text/t.cc", "#include \"objstore/o.h\"\n#include <api/a.h>\n");
  write("src/frame/f.cc", "#include \"objstore/o.h\"\n#include \"api/a.h\"\n");
  write("src/api/a.cc", "#include \"frame/f.h\"\n#include \"engine/data/e.h\"\n");
  write("tools/t.cc",
        "#include \"own.h\"\n#include \"objdb/pub.h\"\n#include \"pub.h\"\n#include <vector>\n"
        "#include \"engine/data/e.h\"\n#include \"../src/frame/f.h\"\n// #include \"api/a.h\"\n");

  std::vector<std::string> found = layer_breaches(dir);
  std::sort(found.begin(), found.end());
  const std::vector<std::string> expected = {
      "src/engine/data/e.cc:5: objstore/o.h -> src/objstore/o.h",
      "src/engine/data/up.cc:1: ../../text/t.h -> src/text/t.h",
      "src/frame/f.cc:2: api/a.h -> src/api/a.h",
      "src/objstore/o.cc:4: frame/f.h -> src/frame/f.h",
      "src/text/t.cc:2: api/a.h -> src/api/a.h",
      "tools/t.cc:5: engine/data/e.h -> src/engine/data/e.h",
      "tools/t.cc:6: ../src/frame/f.h -> src/frame/f.h",
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
