// The Authenticode signature of a PE image (.exe, .dll): where the
// certificate table is, and the image's digest without it.
#pragma once

#include "trust/file_source.h"
#include "trust/streaming_digest.h"
#include "win/types.h"

namespace winhost::trust {

struct PeLayout {
  std::uint64_t checksum_offset = 0;   ///< the optional header's CheckSum
  std::uint64_t directory_offset = 0;  ///< the certificate table's directory entry
  std::uint64_t table_offset = 0;      ///< the certificate table (a file offset)
  std::uint64_t table_size = 0;
};

/// Finds the certificate table and returns the DER of the signature in its
/// first Authenticode entry.  TRUST_E_NOSIGNATURE without a table or such an
/// entry, with a table that does not end the file or an entry that runs past
/// it; TRUST_E_SUBJECT_FORM_UNKNOWN for a header that is not a PE image.
win::HRESULT ReadPeSignature(const FileSource& file, PeLayout* layout, Bytes* signature);

/// The image's digest: everything before the table except the CheckSum and
/// the directory entry.
win::HRESULT DigestPeImage(const FileSource& file, const PeLayout& layout, const EVP_MD* algorithm,
                           Bytes* digest);

}  // namespace winhost::trust
