// InstallerPackage over libgsf.  Streams are read in pieces straight into the
// digest; only the entry names of one storage are held at a time.
#include "trust/installer_package.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

#include <memory>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "win/wintrust.h"

namespace winhost::trust {

namespace {

constexpr char kSignatureStream[] = "\005DigitalSignature";
constexpr char kExtendedDigestStream[] = "\005MsiDigitalSignatureEx";
// These are the largest sizes ReadAll accepts: 8 MiB for the signature stream and 1 KiB for the
// extended digest.
constexpr gsf_off_t kLargestSignature = 8 << 20;
constexpr gsf_off_t kLargestExtendedDigest = 1024;
constexpr std::size_t kPieceSize = 64 * 1024;
// Nesting deeper than this many storages fails the digest instead of recursing further.
constexpr int kDeepestStorage = 32;

struct Unref {
  void operator()(void* object) const {
    // g_object_unref is only called with a non-null object.
    if (object) g_object_unref(object);
  }
};
using InputRef = std::unique_ptr<GsfInput, Unref>;

/// Reads a whole (small) stream.
bool ReadAll(GsfInput* input, gsf_off_t limit, Bytes* data) {
  const gsf_off_t size = gsf_input_size(input);
  if (size < 0 || size > limit) return false;
  data->resize(static_cast<std::size_t>(size));
  // An empty stream succeeds without a read. A failed read returns false after data has already
  // been resized.
  return size == 0 || gsf_input_read(input, static_cast<std::size_t>(size), data->data()) != nullptr;
}

/// The entry name as it is stored, UTF-16LE, which fixes the order.
Bytes RawName(const char* name) {
  // A null name is treated as empty.
  const std::u16string wide = common::FromUtf8(name ? name : "");
  Bytes raw;
  for (char16_t c : wide) {
    // The low byte goes first, so sorting compares each character's low byte before its high byte.
    // "B" (42 00) sorts before "a" (61 00), and U+0100 (00 01) sorts before "A" (41 00).
    raw.push_back(static_cast<std::uint8_t>(c & 0xFF));
    raw.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return raw;
}

struct Entry {
  Bytes raw_name;
  // This is the entry's position in libgsf's own child list, used to open it after sorting.
  int index;
};

class ContentHasher {
 public:
  explicit ContentHasher(StreamingDigest* digest) : digest_(digest), piece_(kPieceSize) {}

  bool HashStorage(GsfInfile* storage, bool is_root, int depth) {
    if (depth > kDeepestStorage) return false;
    const int count = gsf_infile_num_children(storage);
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
      const char* name = gsf_infile_name_by_index(storage, i);
      // Only at the root are the two signature streams left out, so the signature never covers
      // itself.
      if (is_root && name && (!std::strcmp(name, kSignatureStream) || !std::strcmp(name, kExtendedDigestStream)))
        continue;
      entries.push_back({RawName(name), i});
    }
    // The digest depends on this sorted order, not on the order libgsf lists the entries.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.raw_name < b.raw_name; });
    for (const Entry& entry : entries) {
      InputRef child(gsf_infile_child_by_index(storage, entry.index));
      if (!child || !HashEntry(child.get(), depth)) return false;
    }
    // Each storage's class id enters the digest after all of its children.
    return HashClassId(storage);
  }

 private:
  bool HashEntry(GsfInput* child, int depth) {
    // An entry that is itself a storage is hashed recursively, one level deeper. Anything else is
    // hashed as a stream.
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0)
      return HashStorage(GSF_INFILE(child), false, depth + 1);
    gsf_off_t left = gsf_input_size(child);
    while (left > 0) {
      const std::size_t n = left < static_cast<gsf_off_t>(kPieceSize) ? static_cast<std::size_t>(left) : kPieceSize;
      if (!gsf_input_read(child, n, piece_.data())) return false;
      digest_->Update(piece_.data(), n);
      left -= static_cast<gsf_off_t>(n);
    }
    // A negative size skips the loop and fails here.
    return left == 0;
  }

  bool HashClassId(GsfInfile* storage) {
    guint8 class_id[16] = {};
    // A storage that is not an MSOLE storage, or whose class id cannot be read, fails the whole
    // digest.
    if (!GSF_IS_INFILE_MSOLE(storage) || !gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(storage), class_id))
      return false;
    digest_->Update(class_id, sizeof class_id);
    return true;
  }

  StreamingDigest* digest_;
  Bytes piece_;
};

}  // namespace

InstallerPackage::~InstallerPackage() {
  if (root_) g_object_unref(root_);
}

win::HRESULT InstallerPackage::Open(const std::string& path) {
  InputRef input(gsf_input_stdio_new(path.c_str(), nullptr));
  // A file that cannot be opened is a file error. One that opens but libgsf cannot parse as an
  // OLE2 compound file is an unknown subject form.
  if (!input) return win::CRYPT_E_FILE_ERROR;
  root_ = gsf_infile_msole_new(input.get(), nullptr);
  return root_ ? 0 : win::TRUST_E_SUBJECT_FORM_UNKNOWN;
}

win::HRESULT InstallerPackage::ReadSignature(Bytes* signature) {
  InputRef stream(gsf_infile_child_by_name(root_, kSignatureStream));
  // A missing stream and an empty one both mean no signature. A stream that is too large or
  // unreadable is a bad message.
  if (!stream) return win::TRUST_E_NOSIGNATURE;
  if (!ReadAll(stream.get(), kLargestSignature, signature)) return win::CRYPT_E_BAD_MSG;
  return signature->empty() ? win::TRUST_E_NOSIGNATURE : 0;
}

win::HRESULT InstallerPackage::Digest(const EVP_MD* algorithm, Bytes* digest) {
  StreamingDigest hash(algorithm);
  // The extended digest covers the entries' names, sizes and times; the
  // platform takes the stored value as it stands, and so do we.
  InputRef extended(gsf_infile_child_by_name(root_, kExtendedDigestStream));
  // The stored extended digest, when present, enters the hash before any content.
  if (extended) {
    Bytes stored;
    if (!ReadAll(extended.get(), kLargestExtendedDigest, &stored)) return win::TRUST_E_BAD_DIGEST;
    hash.Update(stored.data(), stored.size());
  }
  ContentHasher hasher(&hash);
  if (!hasher.HashStorage(root_, true, 0)) return win::CRYPT_E_FILE_ERROR;
  *digest = hash.Finish();
  // An empty result from Finish is reported as an unknown algorithm.
  return digest->empty() ? win::CRYPT_E_UNKNOWN_ALGO : 0;
}

}  // namespace winhost::trust
