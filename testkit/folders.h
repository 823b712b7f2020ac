// Temporary folders for tests, benchmarks and the graphics generator: a fresh empty one, and a
// start folder laid out as the program's beside its executable (an empty "Отчет", "Графика" left
// to the caller: filled with bitmaps of its own or linked to the shipped ones). Both are removed
// with everything in them when they go out of scope. Also a file's whole bytes, read and written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrik::testkit {

// A fresh, empty folder under the system's temporary folder, named so that no other test,
// process or earlier run shares it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder as the program writes folders: UTF-8, ending in '/'.
  std::string str() const { return path_.u8string() + "/"; }

 private:
  std::filesystem::path path_;
};

// A scratch folder with the report folder "Отчет" in it, as the program finds beside itself.
class StartFolder {
 public:
  StartFolder();
  // With "Графика" a link to `shipped_graphics` (the program's own bitmaps), which the folder's
  // removal leaves alone.
  explicit StartFolder(const std::filesystem::path& shipped_graphics);

  const std::filesystem::path& path() const { return dir_.path(); }
  // "Графика": the caller's to make unless it is linked.
  std::filesystem::path graphics() const;

 private:
  ScratchDir dir_;
};

// The whole bytes of the file at `p`; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& p);
// Makes `bytes` the whole of the file at `p`; false when it cannot be written.
bool WriteBytes(const std::filesystem::path& p, std::string_view bytes);

}  // namespace tavrik::testkit
