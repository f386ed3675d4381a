// The package's record of its files' versions and hashes, and the hash of
// a file on disk through OpenSSL's MD5.
#include "files/file_identity.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "msi/database.h"

namespace winhost::files {
namespace {

// Deleters for unique_ptr, so the file and the digest context are released on every early return.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool Read(msi::Database& database, std::string_view table, std::string_view sql, std::string* error,
          std::vector<msi::Record>* rows) {
  // A package without the table is not an error. The rows stay empty and the read counts as
  // successful.
  if (!database.HasTable(table)) return true;
  msi::QueryResult result = database.Run(sql);
  if (result.error != 0) {
    *error = "Cannot read the " + std::string(table) + " table (error " + std::to_string(result.error) + ")";
    return false;
  }
  *rows = std::move(result.rows);
  return true;
}

}  // namespace

std::optional<FileVersion> PackageFileVersion(std::u16string_view text) {
  // A language ("1033") has no dot; a companion file's key does not parse.
  if (text.find(u'.') == std::u16string_view::npos) return std::nullopt;
  return ParseVersion(text);
}

std::unique_ptr<FileIdentities> ReadFileIdentities(msi::Database& database, std::string* error) {
  std::vector<msi::Record> files, hashes;
  // The MsiFileHash table is read only after the File table succeeds. Either failure returns
  // nullptr with `error` already set.
  if (!Read(database, "File", "SELECT `File`, `Version` FROM `File`", error, &files) ||
      !Read(database, "MsiFileHash",
            "SELECT `File_`, `HashPart1`, `HashPart2`, `HashPart3`, `HashPart4` FROM `MsiFileHash`", error, &hashes))
    return nullptr;
  auto identities = std::make_unique<FileIdentities>();
  // Every File row gets an entry, even one whose version does not parse. A repeated key keeps its
  // last version.
  for (const msi::Record& row : files) (*identities)[row.Text(1)].version = PackageFileVersion(row.Text(2));
  for (const msi::Record& row : hashes) {
    const auto file = identities->find(row.Text(1));
    // Hashes are attached only to keys that the File table created.
    if (file == identities->end()) continue;  // a hash of no file
    FileHash hash;
    // Columns 2 to 5 hold the four parts. The cast keeps the bits of negative stored integers, so
    // they compare equal to HashFile's unsigned parts.
    for (unsigned part = 0; part < 4; ++part) hash[part] = static_cast<std::uint32_t>(row.Integer(2 + part));
    file->second.hash = hash;
  }
  return identities;
}

std::optional<FileHash> HashFile(const std::string& host_path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(host_path.c_str(), "rb"));
  const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  // A file that will not open, or a digest that cannot start, gives nullopt, the same as a read
  // error.
  if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return std::nullopt;
  unsigned char chunk[65536];
  std::size_t got = 0;
  // The file is read in 64 KiB chunks until fread returns 0. ferror then tells a read error from
  // the end of the file.
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    if (EVP_DigestUpdate(context.get(), chunk, got) != 1) return std::nullopt;
  if (std::ferror(file.get())) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Anything but a 16-byte MD5 digest is refused.
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 16) return std::nullopt;
  FileHash hash;
  // Each part packs four digest bytes little-endian. For example, bytes 01 02 03 04 give
  // 0x04030201, the layout MsiFileHash uses.
  for (unsigned part = 0; part < 4; ++part)
    hash[part] = static_cast<std::uint32_t>(digest[4 * part]) | (static_cast<std::uint32_t>(digest[4 * part + 1]) << 8) |
                 (static_cast<std::uint32_t>(digest[4 * part + 2]) << 16) |
                 (static_cast<std::uint32_t>(digest[4 * part + 3]) << 24);
  return hash;
}

}  // namespace winhost::files
