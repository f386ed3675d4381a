// The timestamp of a signature: a legacy countersignature or an RFC 3161
// token in the signer's unauthenticated attributes.  Its signer is the
// countersigner; its time is the time the signature is judged at.
#pragma once

#include <ctime>
#include <optional>
#include <vector>

#include "trust/openssl_holders.h"
#include "trust/signed_message.h"

namespace winhost::trust {

struct Timestamp {
  std::time_t time = 0;
  X509Ptr signer;
  std::vector<X509Ptr> chain;  ///< from the timestamp's signer up to its root
};

/// The first timestamp of the message that verifies: its digest covers the
/// signer's signature, its own signature is good, and its signer chains to a
/// trusted root for time stamping at the stated time.  None otherwise (an
/// invalid timestamp counts as none, so the signature is judged now).
std::optional<Timestamp> FindValidTimestamp(const SignedMessage& message, X509_STORE* roots);

}  // namespace winhost::trust
