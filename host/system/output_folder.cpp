#include "output_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Refuse(const fs::path& out, const std::string& fault) {
  throw OutputFolderError(out.string() + ": " + fault);
}

// The output folder as the file system has it: absolute, `.` and `..` and
// symlinks resolved, no trailing separator. A dangling symlink is refused
// rather than followed to a folder we would create somewhere else.
fs::path Resolve(const fs::path& out) {
  fs::path path = fs::absolute(out).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  std::error_code error;
  const fs::file_status link = fs::symlink_status(path, error);
  if (fs::is_symlink(link) && !fs::exists(path, error)) Refuse(out, "a symlink to nothing");
  fs::path target = fs::weakly_canonical(path, error);
  if (error) Refuse(out, "cannot resolve the path: " + error.message());
  if (!target.has_filename()) Refuse(out, "the root folder cannot be the output folder");
  if (target == fs::weakly_canonical(fs::current_path(), error))
    Refuse(out, "is the current folder; write into a folder inside or beside it");
  return target;
}

// The new folder keeps the old one's permissions; a first one gets what
// mkdir would have given it (mkdtemp makes it private).
fs::perms NewPermissions(const fs::path& target) {
  std::error_code error;
  const fs::file_status old = fs::status(target, error);
  if (fs::is_directory(old)) return old.permissions();
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<fs::perms>(0777 & ~mask);
}

// The hidden staging folder's name before mkdtemp's suffix. Appended piece by
// piece: GCC 12 at -O3 takes "." + string for an overlapping copy and stops a
// Release build with -Werror=restrict.
std::string StagingPrefix(const fs::path& target) {
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".writing.";
  return prefix;
}

fs::path MadeParent(const fs::path& target, const fs::path& out) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) Refuse(out, "cannot make the folder it goes in: " + error.message());
  return target.parent_path();
}

}  // namespace

StagedFolder::StagedFolder(const fs::path& out, Ours ours)
    : target_(Resolve(out)),
      ours_(std::move(ours)),
      staging_((CheckTarget(), MadeParent(target_, out)), StagingPrefix(target_)) {
  std::error_code error;
  fs::permissions(Dir(), NewPermissions(target_), error);
  if (error) Refuse(Dir(), "cannot set permissions: " + error.message());
}

void StagedFolder::CheckTarget() const {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(target_, error);
  if (!fs::exists(status)) return;
  if (!fs::is_directory(status)) Refuse(target_, "is not a folder");
  std::vector<std::string> foreign;
  for (const auto& entry : fs::directory_iterator(target_, error))
    if (!ours_(entry)) foreign.push_back(entry.path().filename().string());
  if (error) Refuse(target_, "cannot read the folder: " + error.message());
  if (foreign.empty()) return;
  std::sort(foreign.begin(), foreign.end());
  Refuse(target_, "holds '" + foreign.front() +
                      "', which no earlier run wrote; refusing to replace the folder (choose a new or empty one)");
}

void StagedFolder::Commit() {
  CheckTarget();
  const bool replacing = fs::exists(fs::symlink_status(target_));
  // Never onto something that appeared meanwhile: NOREPLACE for a new
  // folder, EXCHANGE (which needs both to exist) for an old one.
  const unsigned flags = replacing ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (renameat2(AT_FDCWD, Dir().c_str(), AT_FDCWD, target_.c_str(), flags) != 0)
    Refuse(target_, std::string("cannot put the new files in place: ") + std::strerror(errno));
  // The hidden folder now holds the old files, or nothing is left at its name.
  std::error_code ignored;
  fs::remove_all(Dir(), ignored);
}

}  // namespace glidepanel
