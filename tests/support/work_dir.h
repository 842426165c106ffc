// A fresh temporary directory that is the current directory while it lives:
// the driver reads station files from the current directory.
#pragma once

#include <filesystem>
#include <string>

#include "temp_dir.h"

class ScopedWorkDir {
 public:
  ScopedWorkDir() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~ScopedWorkDir() { std::filesystem::current_path(previous_); }
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  void Write(const std::string& name, const std::string& content) const { dir_.Write(name, content); }

 private:
  std::filesystem::path previous_;
  test_support::TempDir dir_;  // removed after the current directory is back
};
