// Whole-text identity of the export: a fixed stream of calls builds an object file with every
// kind of value, type lists for inheritance, a parent object file, awkward names, rewritten,
// deleted and re-created objects and attributes, and enough objects to span many reads; its
// exports (all objects with the deleted records still in place, a list of names, and all objects
// after the compaction) are compared byte for byte, by size and checksum, against the texts
// this build has always written. Each export runs with locking off and on, with the default
// export cache and with one so small that every object, and some single objects, exceed it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/file_prints.h"
#include "text/text_fixture.h"

namespace {

// A name that sorts away from its neighbours: the objects are created out of name order, and
// their ids (recycled after deletions) follow neither order.
std::string scattered_name(int i) {
  const unsigned k = (static_cast<unsigned>(i) * 7919u) % 1000u;
  static const char* const stems[] = {"pump", "Valve", "motor", "\xc3\xa9tage", "zone 4", "a:b"};
  return std::string(stems[k % 6]) + "-" + std::to_string(k);
}

struct ExportIdentity : TextFixture {
  std::string parent;

  void TearDown() override {
    ::unsetenv("OBJDB_EXPORT_CACHE_KB");
    TextFixture::TearDown();
  }

  const char* f() const { return objfile.c_str(); }

  void number(const std::string& object, const char* attribute, double value) {
    ASSERT_EQ(objdb_set_number(f(), object.c_str(), attribute, value), 1) << objdb_result();
  }
  void text(const std::string& object, const char* attribute, const std::string& value) {
    ASSERT_EQ(objdb_set_text(f(), object.c_str(), attribute, value.c_str()), 1)
        << object << " " << attribute << ": " << objdb_result();
  }
  void list(const std::string& object, const char* attribute, const char* value) {
    ASSERT_EQ(objdb_set_list(f(), object.c_str(), attribute, value), 1) << objdb_result();
  }
  void object(const std::string& name, const char* type) {
    ASSERT_EQ(objdb_create_object(f(), name.c_str(), type), 1) << name << ": " << objdb_result();
  }

  // The fixed stream of calls. The object file is left closed without compaction, so that the
  // deleted and replaced records are still in its files.
  void build() {
    parent = path("parent");
    ASSERT_EQ(objdb_create_file(parent.c_str()), 1);
    ASSERT_EQ(objdb_create_object(parent.c_str(), "base", ""), 1);
    ASSERT_EQ(objdb_set_text(parent.c_str(), "base", "origin", "parent"), 1);
    ASSERT_EQ(objdb_close_file(parent.c_str()), 1);

    ASSERT_EQ(objdb_create_file(f()), 1);
    ASSERT_EQ(objdb_set_parents(f(), parent.c_str()), 1);
    // Inheritance: a chain of type objects and a type list naming a missing object.
    object("machine", "");
    text("machine", "maker", "ACME");
    number("machine", "rating", 7.25);
    object("pump", "machine");
    list("pump", "tags", "rotating\n\nwet");
    object("pump-1", "pump\nmissing\nmachine");
    ASSERT_EQ(objdb_add_value(f(), "pump-1", "type", "extra", nullptr, "c"), 1);
    number("pump-1", "flow", 12.5);
    number("pump-1", "tiny", 1e-7);
    number("pump-1", "huge", 1.0e300);
    number("pump-1", "third", 1.0 / 3.0);
    number("pump-1", "negative", -0.5);
    number("pump-1", "zero", -0.0);
    const double letter_kind = 42.0;
    ASSERT_EQ(objdb_set_value(f(), "pump-1", "counted", "", &letter_kind, "n"), 1);
    text("pump-1", "looks like a number", "12.5 m3/h");
    text("pump-1", "note", "a: colon, and a comma,");
    ASSERT_EQ(objdb_add_attribute(f(), "pump-1", "empty"), 1);
    list("pump-1", "one", "single");
    list("pump-1", "gaps", "\nmiddle\n\n");
    text("pump-1", "long", std::string(5000, 'w') + "end");
    // Awkward object names: blanks, a colon, letters above ASCII (they sort first, bytes being
    // compared as signed), letter case, digits and the longest name.
    object("two words", "");
    object("x:y", "pump");
    object("\xc3\xa9l\xc3\xa9ment", "");
    text("\xc3\xa9l\xc3\xa9ment", "\xc3\xa9tat", "pr\xc3\xaat");
    object("Zeta", "");
    object("zeta", "Zeta");
    object("10", "");
    object("9", "");
    object(std::string(127, 'n'), "");
    text(std::string(127, 'n'), std::string(100, 'k').c_str(), std::string(200, 'v'));
    // Many objects created out of name order, each with a few attributes.
    for (int i = 0; i < 600; ++i) {
      const std::string name = scattered_name(i);
      object(name, i % 3 == 0 ? "pump" : i % 3 == 1 ? "machine\npump" : "");
      text(name, "colour", i % 4 == 0 ? "red" : "blue");
      number(name, "size", i * 1.5);
      if (i % 5 == 0) list(name, "parts", "shaft\nseal\nbearing");
      if (i % 7 == 0) text(name, "remark", std::string(static_cast<size_t>(i % 300), 'r'));
    }
    // Rewrites and deletions: attributes written again move to the front of their object, types
    // rewritten move the object record to the end of ".d01", deleted objects free their ids for
    // objects created after them, and a deleted name comes back as a new object.
    for (int i = 0; i < 600; i += 3) number(scattered_name(i), "size", -i * 0.25);
    for (int i = 1; i < 600; i += 11) text(scattered_name(i), "colour", "green");
    for (int i = 2; i < 600; i += 13)
      ASSERT_EQ(objdb_delete_attribute(f(), scattered_name(i).c_str(), "colour"), 1);
    for (int i = 4; i < 600; i += 17)
      ASSERT_EQ(objdb_set_value(f(), scattered_name(i).c_str(), "type", "valve", nullptr, "c"), 1);
    for (int i = 5; i < 600; i += 19)
      ASSERT_EQ(objdb_delete_object(f(), scattered_name(i).c_str()), 1);
    for (int i = 5; i < 600; i += 38) {
      object(scattered_name(i), "reborn");
      text(scattered_name(i), "colour", "red");
    }
    for (int i = 0; i < 40; ++i) object("late-" + std::to_string(i), "");
    text("pump-1", "flow", "rewritten");
    ASSERT_EQ(objdb_close_file(f()), 1);
  }

  // Exports with the given names into name, with locking and cache as asked, and expects its
  // print.
  void expect_export(const char* names, bool locking, const char* cache, const file_print& e) {
    SCOPED_TRACE(std::string(e.name) + (locking ? ", locking on" : ", locking off") +
                 ", export cache " + (*cache != '\0' ? cache : "default"));
    if (*cache != '\0')
      ::setenv("OBJDB_EXPORT_CACHE_KB", cache, 1);
    else
      ::unsetenv("OBJDB_EXPORT_CACHE_KB");
    ASSERT_EQ(objdb_end(), 1);
    ASSERT_EQ(locking ? objdb_start_shared() : objdb_start(), 1);
    ASSERT_EQ(objdb_export(f(), path(e.name).c_str(), names), 1) << objdb_result();
    expect_files(dir, {e});
  }
};

TEST_F(ExportIdentity, TextsAreThoseThisBuildHasAlwaysWritten) {
  build();
  const std::string listed = "zeta\npump-1\n" + scattered_name(3) + "\n" + scattered_name(5) +
                             "\n\xc3\xa9l\xc3\xa9ment\nmachine";
  const file_print all = {"all.txt", 81592, 0x1e5c71c61de8cb03ull};
  const file_print some = {"listed.txt", 6111, 0xce0d04ff33b6be80ull};
  const file_print compacted = {"compacted.txt", 81618, 0x842caa9aa8b5c900ull};
  for (bool locking : {false, true}) {
    for (const char* cache : {"", "4"}) {
      expect_export("", locking, cache, all);
      expect_export(listed.c_str(), locking, cache, some);
    }
  }
  // Opened for writing and changed, the object file is compacted by the export's first step.
  text("late-0", "after", "the close");
  for (bool locking : {false, true})
    for (const char* cache : {"", "4"}) expect_export("", locking, cache, compacted);
}

}  // namespace
