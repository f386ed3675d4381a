// StreamingDigest over EVP.
#include "trust/streaming_digest.h"

namespace winhost::trust {

// ok_ stays false when the context cannot be made, the algorithm is null or initialisation fails;
// Update then does nothing and Finish returns empty.
StreamingDigest::StreamingDigest(const EVP_MD* algorithm) : context_(EVP_MD_CTX_new()) {
  ok_ = context_ && algorithm && EVP_DigestInit_ex(context_.get(), algorithm, nullptr) == 1;
}

void StreamingDigest::Update(const void* data, std::size_t size) {
  // Zero-size pieces are skipped, and the first failed update keeps ok_ false for the rest.
  if (ok_ && size > 0) ok_ = EVP_DigestUpdate(context_.get(), data, size) == 1;
}

Bytes StreamingDigest::Finish() {
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok_ || EVP_DigestFinal_ex(context_.get(), value, &length) != 1) return {};
  // Clears ok_ once a result is produced, so a second Finish returns empty instead of finalising
  // the context again.
  ok_ = false;
  return Bytes(value, value + length);
}

Bytes DigestOf(const EVP_MD* algorithm, const void* data, std::size_t size) {
  StreamingDigest digest(algorithm);
  digest.Update(data, size);
  return digest.Finish();
}

}  // namespace winhost::trust
