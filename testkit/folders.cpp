// The temporary folders of folders.h.
#include "testkit/folders.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace tavrik::testkit {

namespace fs = std::filesystem;

// The name joins the process id, a per-process counter and a random number. The counter separates
// folders within one process, the pid separates processes running at once, and the random part
// keeps apart runs that happen to reuse a pid.
ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("tavrik_test_" + std::to_string(::getpid()) + "_" +
                                       std::to_string(counter++) + "_" + std::to_string(rd()));
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // This uses the error_code overload, so a failed removal is ignored instead of throwing from the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);  // removes a link, never what it points to
}

StartFolder::StartFolder() {
  fs::create_directories(path() / fs::u8path("Отчет"));
}

fs::path StartFolder::graphics() const {
  return path() / fs::u8path("Графика");
}

// Delegating first makes the scratch folder and "Отчет" before the link; the link itself becomes
// the "Графика" entry.
StartFolder::StartFolder(const fs::path& shipped_graphics) : StartFolder() {
  fs::create_directory_symlink(shipped_graphics, graphics());
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened leaves a failed stream, and that stream yields no characters, so
  // the result is empty.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream's state after the write covers both a failed open and a failed write.
  return static_cast<bool>(f);
}

}  // namespace tavrik::testkit
