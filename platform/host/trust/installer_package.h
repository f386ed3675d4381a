// The Authenticode signature of an installer package (a compound file): the
// signature streams and the digest of the package's contents.
#pragma once

#include <string>

#include "trust/streaming_digest.h"
#include "win/types.h"

typedef struct _GsfInfile GsfInfile;

namespace winhost::trust {

class InstallerPackage {
 public:
  InstallerPackage() = default;
  InstallerPackage(const InstallerPackage&) = delete;
  InstallerPackage& operator=(const InstallerPackage&) = delete;
  ~InstallerPackage();

  /// Opens the compound file; TRUST_E_SUBJECT_FORM_UNKNOWN when it is not one.
  win::HRESULT Open(const std::string& path);
  /// The DER of the root's signature stream; TRUST_E_NOSIGNATURE without one.
  win::HRESULT ReadSignature(Bytes* signature);
  /// The digest the signature covers: the stored extended digest when there
  /// is one, then every stream's contents and each storage's class id, in
  /// the order of the raw entry names.
  win::HRESULT Digest(const EVP_MD* algorithm, Bytes* digest);

 private:
  GsfInfile* root_ = nullptr;
};

}  // namespace winhost::trust
