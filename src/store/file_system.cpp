// What the file system does alike on every platform. The platforms' own
// code is in file_system_posix.cpp and file_system_win.cpp, one of which
// each build compiles.
#include "store/file_system.h"

namespace norv {

RawBytes FileSystem::readAllRaw(const std::string& path, std::size_t& size) {
  auto file = openRead(path);
  const auto length = static_cast<std::size_t>(this->size(path));
  RawBytes out = allocateRaw(length);
  size = file->readAt(0, out.get(), length);
  file->close();
  return out;
}

void FileSystem::syncDirectory(const std::string& path) { syncDirectoryEntries(path); }

}  // namespace norv
