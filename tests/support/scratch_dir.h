// The scratch directory of a test: a directory of its own under OBJDB_TEST_TMP (or the system's
// temporary directory when that is not set), made when the object is constructed and removed
// with everything in it when it is destroyed. Tests running at the same time, in one process or
// in several, never share one.
#pragma once

#include <string>

#include <sys/types.h>

class scratch_dir {
 public:
  // Makes <root>/<prefix>-XXXXXX with a unique ending; a failure is reported to the running
  // test, and ok() is false.
  explicit scratch_dir(const std::string& prefix = "test");
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  bool ok() const { return !dir_.empty(); }
  // The directory itself, without a trailing slash.
  const std::string& str() const { return dir_; }
  // The path of name inside the directory.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Leaves the directory and its files in place when the object is destroyed (to look at what a
  // failed test left).
  void keep() { keep_ = true; }

 private:
  std::string dir_;
  pid_t owner_ = -1;  // only the process that made the directory removes it
  bool keep_ = false;
};

// The folder scratch directories are made in: OBJDB_TEST_TMP, or the system's temporary one.
std::string scratch_root();
