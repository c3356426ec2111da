/*
 * Keeps one non-blocking inotify descriptor on the folders that hold the wanted files, and filters
 * each folder event by file name. Watch rebuilds the (folder, name) set and adds or removes folder
 * watches so that only the folders still needed stay watched. Changed drains every pending event
 * and reports whether any named a wanted file. If inotify could not be opened, both do nothing.
 */
#include "tools/live_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

namespace fx::tools {

FileWatcher::FileWatcher() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatcher::~FileWatcher() {
  if (fd_ >= 0) close(fd_);
}

void FileWatcher::Watch(const std::vector<std::string>& files) {
  if (fd_ < 0) return;
  names_.clear();
  std::set<std::string> wanted;
  for (const std::string& f : files) {
    // Normalized, so that one folder written two ways maps to a single watch.
    const std::filesystem::path path = std::filesystem::absolute(f).lexically_normal();
    const std::string folder = path.parent_path().string();
    names_.insert({folder, path.filename().string()});
    wanted.insert(folder);
  }
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (wanted.count(it->second) == 0) {
      inotify_rm_watch(fd_, it->first);
      it = folders_.erase(it);
    } else {
      // Erased from wanted, so a folder already watched is not added twice.
      wanted.erase(it->second);
      ++it;
    }
  }
  for (const std::string& folder : wanted) {
    const int wd = inotify_add_watch(fd_, folder.c_str(),
                                     IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
    // A folder that cannot be watched is skipped, and its files never report a change.
    if (wd >= 0) folders_[wd] = folder;
  }
}

bool FileWatcher::Changed() {
  if (fd_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buffer[16384];
  for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      // Advanced before any continue, so a skipped event does not stall the loop.
      p += sizeof(inotify_event) + e->len;
      const auto folder = folders_.find(e->wd);
      // An event with no name concerns the folder itself, not a file in it.
      if (folder == folders_.end() || e->len == 0) continue;
      if (names_.count({folder->second, std::string(e->name)})) changed = true;
    }
  }
  return changed;
}

}  // namespace fx::tools
