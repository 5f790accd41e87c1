/*
 * Adds one disk file to a zip archive through libzip, and separately turns paths into entry names.
 * Input checks come first; then the archive is opened, the changes are queued and zip_close writes
 * them. A failure after opening goes through Discard, which drops the queued changes. ZipAddFile
 * stores entryName as given and does not call ZipEntryName.
 */
#include "platform/zip/zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

namespace tolvex {

namespace {

ZipResult Failure(std::string message, int zipError = 0, int systemError = 0) {
  ZipResult r;
  r.zipError = zipError;
  r.systemError = systemError;
  r.message = std::move(message);
  return r;
}

ZipResult FromZipError(const std::string& what, zip_error_t* ze) {
  return Failure(what + ": " + zip_error_strerror(ze), zip_error_code_zip(ze), zip_error_code_system(ze));
}

// Fails the open archive without touching its file.
ZipResult Discard(zip_t* za, const std::string& what) {
  // The error belongs to the archive, so it is copied out before zip_discard frees za.
  ZipResult r = FromZipError(what, zip_get_error(za));
  zip_discard(za);
  return r;
}

}  // namespace

ZipResult ZipAddFile(const std::string& archivePath, const std::string& filePath, const std::string& entryName) {
  if (archivePath.empty()) return Failure("no archive path");
  if (entryName.empty()) return Failure("no entry name for \"" + filePath + "\"");

  struct stat st {};
  if (::stat(filePath.c_str(), &st) != 0) {
    // Saved first, since building the message may change errno.
    int err = errno;
    return Failure("cannot read \"" + filePath + "\": " + std::strerror(err), ZIP_ER_READ, err);
  }
  if (!S_ISREG(st.st_mode)) return Failure("\"" + filePath + "\" is not a regular file", ZIP_ER_INVAL);

  int code = 0;
  zip_t* za = zip_open(archivePath.c_str(), ZIP_CREATE, &code);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    ZipResult r = FromZipError("cannot open archive \"" + archivePath + "\"", &ze);
    zip_error_fini(&ze);
    return r;
  }

  zip_source_t* src = zip_source_file(za, filePath.c_str(), 0, -1);
  if (!src) return Discard(za, "cannot read \"" + filePath + "\"");

  zip_int64_t index = zip_file_add(za, entryName.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
  if (index < 0) {
    // libzip owns the source only after a successful add, so here it must still be freed.
    zip_source_free(src);
    return Discard(za, "cannot add \"" + entryName + "\"");
  }
  auto idx = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 0) < 0)
    return Discard(za, "cannot set deflate for \"" + entryName + "\"");
  // Unix permissions as the zip command stores them.
  zip_uint32_t attributes = (static_cast<zip_uint32_t>(st.st_mode) & 0xFFFFu) << 16;
  // Mode 0644 on a regular file is 0x81A4, giving 0x81A40000.
  if (zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, attributes) < 0)
    return Discard(za, "cannot set attributes of \"" + entryName + "\"");

  // The file's data is read only now. A failed close leaves za open, so Discard must free it.
  if (zip_close(za) < 0) return Discard(za, "cannot write archive \"" + archivePath + "\"");
  ZipResult ok;
  ok.ok = true;
  return ok;
}

std::string ZipEntryName(std::string_view path) {
  std::string out;
  size_t i = 0;
  // "/a/../b\c" gives "a/b/c": ".." is skipped without removing "a". "../" gives "", which
  // ZipAddFile refuses as an entry name.
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && path[j] != '/' && path[j] != '\\') ++j;
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != "." && part != "..") {
      if (!out.empty()) out += '/';
      out.append(part);
    }
    i = j + 1;
  }
  return out;
}

}  // namespace tolvex
