#include "files/upload_staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "core/path_fold.h"
#include "platform/directories.h"

namespace {

constexpr const char* kFolderMark = ".held-";
// A folder this old whose run no longer holds its lock was left by a run that died; a younger
// one may belong to a run that has just made it and not locked it yet.
constexpr long kLeftAfterSeconds = 60;

std::string UploadFolder(const EngineConfig& c) { return c.pathhtml + "/upload"; }

void RemoveFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (ReadDirectoryNames(folder, &names))
    for (const std::string& name : names) ::unlink((folder + "/" + name).c_str());
  ::rmdir(folder.c_str());
}

// The folders of runs that ended without removing theirs (killed, or the machine stopped).
void RemoveLeftFolders(const std::string& upload) {
  std::vector<std::string> names;
  if (!ReadDirectoryNames(upload, &names)) return;
  const long now = static_cast<long>(std::time(nullptr));
  for (const std::string& name : names) {
    if (name.rfind(kFolderMark, 0) != 0) continue;
    std::string folder = upload + "/" + name;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<long>(st.st_mtime) < now - kLeftAfterSeconds &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      RemoveFolder(folder);
    ::close(fd);
  }
}

bool MakeFolder(const EngineConfig& c, UploadStaging& staging) {
  const std::string upload = UploadFolder(c);
  RemoveLeftFolders(upload);
  std::string name = upload + "/" + kFolderMark + "XXXXXX";
  if (!::mkdtemp(name.data())) return false;
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    if (fd >= 0) ::close(fd);
    ::rmdir(name.c_str());
    return false;
  }
  staging.folder = std::move(name);
  staging.folder_fd = fd;
  return true;
}

}  // namespace

std::string HoldUpload(const EngineConfig& c, UploadStaging& staging, const std::string& field) {
  if (staging.folder_fd < 0) {
    staging.files.clear();
    if (!MakeFolder(c, staging)) return std::string();
  }
  std::string shown = FoldParentSteps(UploadFolder(c) + "/" + field);
  for (const UploadStaging::Held& file : staging.files)
    if (file.shown == shown) return file.held;
  std::string held = staging.folder + "/" + field;
  staging.files.push_back({std::move(shown), held});
  return held;
}

void ShowHeldUpload(const UploadStaging& staging, std::string& physical) {
  if (staging.folder_fd < 0) return;
  for (const UploadStaging::Held& file : staging.files)
    if (file.shown == physical) {
      physical = file.held;
      return;
    }
}

void DropHeldUploads(UploadStaging& staging) {
  // Also called from a signal handler: nothing here allocates.
  if (staging.folder_fd < 0) return;
  for (const UploadStaging::Held& file : staging.files) ::unlink(file.held.c_str());
  ::rmdir(staging.folder.c_str());
  ::close(staging.folder_fd);
  staging.folder_fd = -1;
}
