// The machine's trusted roots: every certificate in WINHOST_ROOT/trust/ and
// in WINHOST_TRUST_ROOTS (a PEM or DER file, or a folder of them).
#pragma once

#include "trust/openssl_holders.h"

namespace winhost::trust {

/// A fresh store of the trusted roots as they are now.
StorePtr LoadTrustedRoots();

}  // namespace winhost::trust
