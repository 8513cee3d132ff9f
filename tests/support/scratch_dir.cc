// Scratch directories of the tests: mkdtemp under the root, remove_all at the end.
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

// Picks a root folder, makes a uniquely named directory in it and removes that directory when the
// object dies. An empty dir_ marks a failed construction, which leaves the destructor nothing to
// do.
std::string scratch_root() {
  const char* base = std::getenv("OBJDB_TEST_TMP");
  if (base != nullptr && base[0] != '\0') return base;
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : tmp.string();
}

scratch_dir::scratch_dir(const std::string& prefix) {
  const std::string root = scratch_root();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  std::string templ = root + "/" + prefix + "-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so it needs a writable, zero-terminated
  // copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch directory " << templ;
    return;
  }
  dir_ = buf.data();
  owner_ = ::getpid();
}

scratch_dir::~scratch_dir() {
  // A forked child holds a copy of this object; the pid check keeps its destructor from deleting
  // files the parent still uses.
  if (dir_.empty() || keep_ || ::getpid() != owner_) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  if (ec) {
    // A test may have taken away the write permission of a folder inside: give it back, retry.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             dir_, std::filesystem::directory_options::skip_permission_denied, ec)) {
      if (entry.is_directory(ec)) {
        // The iterator yields a folder before descending into it, so the permission is back by the
        // time its contents are listed.
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
      }
    }
    // The walk covers only what lies below dir_, so the directory itself is handled separately.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    ec.clear();
    std::filesystem::remove_all(dir_, ec);
  }
  if (ec) ADD_FAILURE() << "cannot remove " << dir_ << ": " << ec.message();
}
