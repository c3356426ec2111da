// fxtool live: notices saved files. The folders of the watched files are
// watched, not the files, so that an editor that saves by writing a new file
// and renaming it over the old one is noticed as well.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fx::tools {

class FileWatcher {
 public:
  FileWatcher();
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  bool Ok() const { return fd_ >= 0; }
  // Watches these files (and no longer the ones given before).
  void Watch(const std::vector<std::string>& files);
  // Reads what happened without waiting; true when a watched file was written,
  // created, renamed into place or removed since the last call.
  bool Changed();

 private:
  int fd_ = -1;
  std::map<int, std::string> folders_;        // watch descriptor -> folder
  std::set<std::pair<std::string, std::string>> names_;  // (folder, file name)
};

}  // namespace fx::tools
