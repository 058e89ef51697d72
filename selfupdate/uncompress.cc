// This file's external interface is just uncompress.
#include "selfupdate/uncompress.h"

#include <string>
#include <utility>

#include "archive/gzip_reader.h"
#include "archive/tar_reader.h"
#include "archive/zip_reader.h"
#include "base/path.h"

namespace selfupdate {
namespace {

using Stream = std::unique_ptr<base::InputStream>;

base::Status Error(std::string msg) { return base::Status::Error(std::move(msg)); }

std::string NotFound(std::string_view cmd, std::string_view url) {
  return "File '" + std::string(cmd) + "' for the command is not found in " +
         std::string(url);
}

// The download itself, lent to the caller.
class Borrowed : public base::InputStream {
 public:
  explicit Borrowed(base::InputStream& src) : src_(src) {}
  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    return src_.Read(buf, n);
  }

 private:
  base::InputStream& src_;
};

// A zip entry's stream together with the archive it reads from.
class ZipDownload : public base::InputStream {
 public:
  // Declared before entry, and so destroyed after it, because entry reads from these bytes.
  std::string bytes;
  Stream entry;
  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    return entry->Read(buf, n);
  }
};

// One tar entry's data inside a gzip stream. Its end comes only once the
// rest of the gzip data has been decompressed and discarded to its end:
// the trailers' CRC-32 and length cover the entry's bytes too, and a
// damaged or cut download must fail before it is installed. What follows
// the entry is not parsed as tar.
class TarGzEntry : public base::InputStream {
 public:
  explicit TarGzEntry(std::unique_ptr<archive::GzipReader> gz)
      : gz_(std::move(gz)), tar_(*gz_) {}
  archive::TarReader& tar() { return tar_; }
  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    base::StatusOr<size_t> got = tar_.Read(buf, n);
    if (!got.ok() || *got > 0 || n == 0) return got;
    if (!drained_) {
      drained_ = true;
      drain_ = base::SkipToEnd(*gz_);
    }
    if (!drain_.ok()) return drain_;
    return size_t{0};
  }

 private:
  std::unique_ptr<archive::GzipReader> gz_;
  archive::TarReader tar_;
  bool drained_ = false;
  base::Status drain_;
};

base::StatusOr<Stream> FromZip(base::InputStream& src, std::string_view url,
                               std::string_view cmd, size_t max_bytes) {
  auto download = std::make_unique<ZipDownload>();
  base::StatusOr<std::string> bytes = base::ReadAll(src, max_bytes);
  if (!bytes.ok()) {
    return Error("Failed to create buffer for zip file: " +
                 bytes.status().message());
  }
  if (bytes->size() > max_bytes) {
    return Error("Failed to create buffer for zip file: zip file is larger "
                 "than " + std::to_string(max_bytes) + " bytes");
  }
  download->bytes = std::move(*bytes);
  base::StatusOr<archive::ZipReader> zip =
      archive::ZipReader::Open(download->bytes);
  if (!zip.ok()) {
    return Error("Failed to uncompress zip file: " + zip.status().message());
  }
  for (const archive::ZipEntry& e : zip->entries()) {
    // Links and devices are passed over with directories: their data is
    // no executable.
    if (!e.IsRegular() || base::NamePart(e.name) != cmd) continue;
    base::StatusOr<Stream> entry = zip->OpenEntry(e);
    if (!entry.ok()) return entry.status();
    download->entry = std::move(*entry);
    return Stream(std::move(download));
  }
  return Error(NotFound(cmd, url));
}

base::StatusOr<Stream> FromTarGz(base::InputStream& src, std::string_view url,
                                 std::string_view cmd) {
  base::StatusOr<std::unique_ptr<archive::GzipReader>> gz =
      archive::GzipReader::Open(src);
  if (!gz.ok()) {
    return Error("Failed to uncompress .tar.gz file: " +
                 gz.status().message());
  }
  // The readers move into the result before the search, since the returned stream has to go on
  // from the place the search reached.
  auto entry = std::make_unique<TarGzEntry>(std::move(*gz));
  archive::TarHeader h;
  for (;;) {
    base::StatusOr<bool> more = entry->tar().Next(&h);
    if (!more.ok()) {
      return Error("Failed to unarchive .tar file: " + more.status().message());
    }
    if (!*more) return Error(NotFound(cmd, url));
    // Only the name part counts, so "bin/tplforge" matches "tplforge". The data of other entries
    // is not asked for here; the next call of Next moves past it.
    if (h.IsRegular() && base::NamePart(h.name) == cmd) {
      return Stream(std::move(entry));
    }
  }
}

base::StatusOr<Stream> FromGzip(base::InputStream& src, std::string_view url,
                                std::string_view cmd) {
  base::StatusOr<std::unique_ptr<archive::GzipReader>> gz =
      archive::GzipReader::Open(src);
  if (!gz.ok()) {
    return Error("Failed to uncompress gzip file downloaded from " +
                 std::string(url) + ": " + gz.status().message());
  }
  // Unlike in the archive forms, the stored name is compared whole: for the command "tplforge",
  // neither "bin/tplforge" nor a missing name will do.
  if ((*gz)->name() != cmd) {
    return Error("File name '" + (*gz)->name() + "' does not match to command '" +
                 std::string(cmd) + "' found in " + std::string(url));
  }
  return Stream(std::move(*gz));
}

}  // namespace

base::StatusOr<Stream> uncompress(base::InputStream& src, std::string_view url,
                                  std::string_view cmd) {
  return uncompress(src, url, cmd, kMaxZipDownloadBytes);
}

base::StatusOr<Stream> uncompress(base::InputStream& src, std::string_view url,
                                  std::string_view cmd, size_t max_zip_bytes) {
  // ".tar.gz" is tested before ".gz", which it also ends in.
  if (url.ends_with(".zip")) return FromZip(src, url, cmd, max_zip_bytes);
  if (url.ends_with(".tar.gz")) return FromTarGz(src, url, cmd);
  if (url.ends_with(".gzip") || url.ends_with(".gz")) {
    return FromGzip(src, url, cmd);
  }
  return Stream(std::make_unique<Borrowed>(src));
}

}  // namespace selfupdate
