// `winhost verify FILE`: the trust service's verdict on a file, asked the way
// any program asks it (through wintrust.dll and crypt32.dll), as one JSON line.
#include <cstdio>
#include <string>

#include "common/text.h"
#include "tools/subcommand.h"
#include "win/kernel.h"
#include "win/wintrust.h"

// After the platform's types: GLib defines TRUE and FALSE as macros.
#include <glib.h>

namespace {

// Holds the two libraries and the five entry points taken from them. Load must return true before
// verify or NameOf is used. The destructor frees each library that was loaded, even after a
// partial failure, in the reverse of the load order.
struct TrustService {
  win::HMODULE wintrust = nullptr;
  win::HMODULE crypt32 = nullptr;
  win::WinVerifyTrustFn verify = nullptr;
  win::WTHelperProvDataFromStateDataFn provider_data = nullptr;
  win::WTHelperGetProvSignerFromChainFn signer = nullptr;
  win::WTHelperGetProvCertFromChainFn certificate = nullptr;
  win::CertGetNameStringWFn name = nullptr;

  bool Load() {
    wintrust = win::LoadLibraryW(u"wintrust.dll");
    crypt32 = win::LoadLibraryW(u"crypt32.dll");
    // If either library fails to load, Load returns false; whichever one did load is still freed
    // by the destructor.
    if (!wintrust || !crypt32) return false;
    verify = reinterpret_cast<win::WinVerifyTrustFn>(win::GetProcAddress(wintrust, "WinVerifyTrust"));
    provider_data = reinterpret_cast<win::WTHelperProvDataFromStateDataFn>(
        win::GetProcAddress(wintrust, "WTHelperProvDataFromStateData"));
    signer = reinterpret_cast<win::WTHelperGetProvSignerFromChainFn>(
        win::GetProcAddress(wintrust, "WTHelperGetProvSignerFromChain"));
    certificate = reinterpret_cast<win::WTHelperGetProvCertFromChainFn>(
        win::GetProcAddress(wintrust, "WTHelperGetProvCertFromChain"));
    name = reinterpret_cast<win::CertGetNameStringWFn>(win::GetProcAddress(crypt32, "CertGetNameStringW"));
    // All five entry points must resolve, or the service counts as not loaded.
    return verify && provider_data && signer && certificate && name;
  }
  ~TrustService() {
    if (crypt32) win::FreeLibrary(crypt32);
    if (wintrust) win::FreeLibrary(wintrust);
  }

  /// The display name of the first certificate of the signer or countersigner.
  std::string NameOf(win::HANDLE state, bool countersigner) const {
    // Takes signer 0 and, when countersigner is true, countersigner 0 of that signer, then the
    // first certificate of its chain.
    win::CRYPT_PROVIDER_SGNR* found = signer(provider_data(state), 0, countersigner, 0);
    win::CRYPT_PROVIDER_CERT* own = certificate(found, 0);
    if (!own || !own->pCert) return {};
    // The first call, with no buffer, returns the size including the terminating null, and 0 means
    // failure. The second call fills the buffer, and the resize drops the terminator: a
    // seven-character name gives size 8 and is cut to 7.
    const win::DWORD size = name(own->pCert, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    std::u16string text(size, u'\0');
    if (size == 0 || name(own->pCert, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, text.data(), size) == 0)
      return {};
    text.resize(size - 1);
    return common::ToUtf8(text);
  }
};

// The same escaping as in winhost atoms, with the surrounding quotes added.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

int RunVerify(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: winhost verify FILE\n");
    return 2;
  }
  // The compound-file reader complains on standard error about broken
  // files; the verdict already says what is wrong with them.
  g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  // service lives until the end of the function, so both verify calls use libraries that are still
  // loaded.
  TrustService service;
  if (!service.Load()) {
    std::fprintf(stderr, "winhost verify: the trust service (wintrust.dll, crypt32.dll) cannot be loaded\n");
    return 1;
  }
  const std::u16string path = common::FromUtf8(argv[1]);
  // The fields are the struct size, the path, and no file handle or subject GUID. path must
  // outlive both verify calls.
  win::WINTRUST_FILE_INFO file{sizeof file, path.c_str(), nullptr, nullptr};
  win::WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = win::WTD_UI_NONE;
  data.fdwRevocationChecks = win::WTD_REVOKE_NONE;
  data.dwUnionChoice = win::WTD_CHOICE_FILE;
  data.pFile = &file;
  // STATEACTION_VERIFY keeps the state in hWVTStateData. NameOf reads that state, and the CLOSE
  // call below must release it.
  data.dwStateAction = win::WTD_STATEACTION_VERIFY;
  win::GUID action = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const win::LONG status = service.verify(nullptr, &action, &data);

  std::string signer, countersigner;
  // Names are read only when status is not a failure HRESULT; otherwise both stay empty and are
  // printed as "".
  if (status >= 0) {
    signer = service.NameOf(data.hWVTStateData, false);
    countersigner = service.NameOf(data.hWVTStateData, true);
  }
  // The close call runs whatever the verdict was, so the state from the first call is always
  // released.
  data.dwUIChoice = win::WTD_UI_NONE;
  data.dwStateAction = win::WTD_STATEACTION_CLOSE;
  service.verify(static_cast<win::HWND>(win::INVALID_HANDLE_VALUE), &action, &data);

  // The unsigned cast prints a negative HRESULT as eight hex digits, as in 0x800B0100.
  std::printf("{\"status\":\"0x%08X\",\"signer\":%s,\"countersigner\":%s}\n", static_cast<unsigned>(status),
              JsonString(signer).c_str(), JsonString(countersigner).c_str());
  // Only an exact 0 counts as verified; every other status exits 1.
  return status == 0 ? 0 : 1;
}

constexpr char kHelp[] =
    "Asks the trust service for its verdict on the Authenticode signature of FILE\n"
    "(an installer package or a PE program), against the roots this machine\n"
    "trusts (WINHOST_ROOT/trust and WINHOST_TRUST_ROOTS), and prints it as one\n"
    "JSON object:\n"
    "  {\"status\":\"0x800B0100\",\"signer\":\"...\",\"countersigner\":\"...\"}\n"
    "status is the service's result in eight hex digits (0x00000000 when the\n"
    "signature is good); the names are the signer's and the timestamp's, empty\n"
    "when there is none.\n"
    "\n"
    "exit status:\n"
    "  0  FILE is signed and verified\n"
    "  1  it is not (the status says why), or the trust service cannot be loaded\n"
    "  2  the command line is wrong\n";

const winhost_tool::Registration kVerify{
    {"verify", "winhost verify FILE", "check a file's Authenticode signature", kHelp, &RunVerify}};

}  // namespace
