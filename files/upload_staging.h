// Where this run holds the files its visitor uploaded: a folder of the run's own below the
// private tree's upload folder, which the path resolver puts in the place of upload/FIELD for
// this run only, so that no other visitor's run sees or replaces them.
#pragma once

#include <string>
#include <vector>

#include "settings/settings.h"

struct UploadStaging {
  struct Held {
    std::string shown;  // the physical name the page knows it by: the private tree's upload/FIELD
    std::string held;   // where it is: in the run's folder
  };
  std::string folder;  // the run's folder, while folder_fd is open
  int folder_fd = -1;  // held open and locked from the run's first upload to its end
  std::vector<Held> files;
};

// The file to write the upload of `field` into; the first call makes the run's folder (and
// removes the folders runs that died left). Empty when the upload folder cannot take it.
std::string HoldUpload(const EngineConfig& c, UploadStaging& staging, const std::string& field);

// `physical` becomes where the run holds the upload of that name, when it holds one.
void ShowHeldUpload(const UploadStaging& staging, std::string& physical);

// Removes what the run still holds: an upload its page did not move does not outlive the run.
void DropHeldUploads(UploadStaging& staging);
