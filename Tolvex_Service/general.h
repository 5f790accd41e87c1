#pragma once
// Appending files and adding files to zip archives.
#include <string>

namespace tolvex::service {

// Appends source to target (created when missing). False on any failure,
// including a write or close of the target that did not land.
bool AppendFileTo(const std::string& target, const std::string& source);

// Adds file to the zip archive (created when missing) under the name the zip
// command gives it, replacing an entry of that name. False on failure.
bool CompressFile(const std::string& file, const std::string& archive);

}  // namespace tolvex::service
