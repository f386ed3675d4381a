// A message digest fed piece by piece, so files of any size hash in bounded
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trust/openssl_holders.h"

namespace winhost::trust {

using Bytes = std::vector<std::uint8_t>;

class StreamingDigest {
 public:
  explicit StreamingDigest(const EVP_MD* algorithm);
  bool ok() const { return ok_; }
  void Update(const void* data, std::size_t size);
  /// The digest of everything fed; empty when hashing failed.
  Bytes Finish();

 private:
  DigestContextPtr context_;
  bool ok_ = false;
};

/// The digest of one buffer; empty on failure.
Bytes DigestOf(const EVP_MD* algorithm, const void* data, std::size_t size);

}  // namespace winhost::trust
