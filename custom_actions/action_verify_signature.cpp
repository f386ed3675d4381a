// The VerifySignature action: checks the Authenticode signature of a file and
// names its signer and countersigner in properties.  Holds no OS code.
#include "custom_actions/actions.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/msi_custom_action.h"
#include "custom_actions/signed_code.h"
#include "win/user.h"

namespace custom_actions {

namespace {

/// Returned for a failure whose low word the installer would not read as a
/// failure of the action (0; 259 skip the rest; 1626 not run; 1602 user
/// exit), and for a failure before the verification status is known: an
/// unverified file must always fail the installation.
constexpr unsigned kVerificationFailed = win::ERROR_INSTALL_FAILURE;  // 1603

unsigned ResultOfFailure(win::HRESULT status) {
  const unsigned low_word = static_cast<std::uint32_t>(status) & 0xFFFFu;
  switch (low_word) {
    case 0:
    case win::ERROR_NO_MORE_ITEMS:
    case win::ERROR_FUNCTION_NOT_CALLED:
    case win::ERROR_INSTALL_USEREXIT:
      return kVerificationFailed;
    default:
      return low_word;
  }
}

/// Field `index` of the "|" list, absent when the data has fewer fields:
/// with only a path given, the path must not also be taken as a property name.
OwnedText NameField(const OwnedText& data, unsigned index) {
  unsigned separators = 0;
  for (char16_t c : TextOrEmpty(data)) separators += c == u'|';
  return separators >= index ? GetDataField(data, index, u'|') : std::nullopt;
}

/// Releases a certificate of the CSignedCode that handed it out.
class HeldCertificate {
 public:
  explicit HeldCertificate(const CSignedCode& code) : code_(code) {}
  ~HeldCertificate() { code_.FreeCertificate(certificate_); }
  HeldCertificate(const HeldCertificate&) = delete;
  HeldCertificate& operator=(const HeldCertificate&) = delete;
  win::PCCERT_CONTEXT* Out() { return &certificate_; }
  win::PCCERT_CONTEXT Get() const { return certificate_; }

 private:
  const CSignedCode& code_;
  win::PCCERT_CONTEXT certificate_ = nullptr;
};

/// Writes a certificate's display name into a property and the log.
void ReportName(const CMsiCustomAction& action, const CSignedCode& code, const OwnedText& property,
                win::PCCERT_CONTEXT certificate, std::u16string_view log_template) {
  if (!property) return;
  std::u16string name;
  code.GetDisplayName(certificate, &name);
  action.SetProperty(*property, name.c_str());
  action.LogInfo(FormatText(log_template, {name}));
}

std::u16string_view OutcomeTemplate(win::PCCERT_CONTEXT signer, win::PCCERT_CONTEXT countersigner) {
  if (!signer) return u"Verify %1 - signature not found";
  if (!countersigner) return u"Verify %1 - signed but not countersigned";
  return u"Verified %1";
}

}  // namespace

unsigned VerifySignatureAction(win::MSIHANDLE session) {
  unsigned result = kVerificationFailed;
  try {
    CMsiCustomAction action(session);
    const OwnedText data = action.GetProperty(u"VerifySignature");
    if (!HasText(data)) return win::ERROR_INVALID_PARAMETER;
    const OwnedText path = GetDataField(data, 0, u'|');
    if (!path) return win::ERROR_INVALID_PARAMETER;
    const OwnedText signer_property = NameField(data, 1);
    const OwnedText countersigner_property = NameField(data, 2);

    // A finished description: characters of the path are never directives.
    action.ActionStart(u"VerifySignature", FormatText(u"Verifying %1", {*path}));
    CSignedCode code;
    HeldCertificate signer(code);
    HeldCertificate countersigner(code);
    const win::HRESULT status = code.Verify(path->c_str(), win::GetForegroundWindow(), signer.Out(), countersigner.Out());
    if (status < 0) return result = ResultOfFailure(status);

    result = 0;
    ReportName(action, code, signer_property, signer.Get(), u"Signer %1");
    ReportName(action, code, countersigner_property, countersigner.Get(), u"Issuer %1");
    action.ActionData(FormatText(OutcomeTemplate(signer.Get(), countersigner.Get()), {*path}), 1);
  } catch (...) {
  }
  return result;
}

}  // namespace custom_actions
