// A folder of results that appears all at once or not at all. The files are
// written into a hidden folder beside the output folder (same parent, so the
// same file system); when the run has succeeded the hidden folder takes the
// output folder's place in one rename, swapped with the old one if there is
// one, and the old files go. A failed or interrupted run leaves the old
// output folder exactly as it was.
//
// Because the old folder is thrown away whole, only a folder that holds
// nothing but what an earlier run wrote is replaced: `--out .` in a source
// tree or `--out ~` is refused before anything is written, naming the first
// entry that is not ours.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "temporary_folder.h"

namespace glidepanel {

class OutputFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StagedFolder {
 public:
  // Whether an entry of an existing output folder is one the run writes.
  using Ours = std::function<bool(const std::filesystem::directory_entry&)>;

  // Checks `out` and makes the hidden folder beside it. A symlink to a folder
  // stands for that folder (the link itself is left alone); anything else
  // that is not a folder, the current folder and a folder holding an entry
  // that is not `ours` are refused with OutputFolderError. Missing parent
  // folders are made.
  StagedFolder(const std::filesystem::path& out, Ours ours);

  // The hidden folder to write into.
  const std::filesystem::path& Dir() const { return staging_.Path(); }
  // The output folder, symlinks resolved.
  const std::filesystem::path& Target() const { return target_; }

  // Puts the hidden folder in the output folder's place in one step and
  // removes the old contents. Checks the output folder again first, since
  // it may have changed while the run wrote. Throws OutputFolderError; the
  // old folder is then untouched and the hidden one goes with this object.
  void Commit();

 private:
  void CheckTarget() const;

  std::filesystem::path target_;
  Ours ours_;
  TemporaryFolder staging_;
};

}  // namespace glidepanel
