// Test helpers over the real trust libraries and the real winhost tool.
#include "trust_service.h"

#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "tests/support/test_support.h"
#include "win/kernel.h"
#include "win/wintrust.h"

namespace trust_test {

namespace {

template <typename Fn>
Fn Resolve(win::HMODULE library, const char* name) {
  // Casts whatever the lookup returns to the caller's function type; nothing here checks that the
  // type matches the export.
  return reinterpret_cast<Fn>(win::GetProcAddress(library, name));
}

std::string NameOf(win::HMODULE wintrust, win::HMODULE crypt32, win::HANDLE state, bool countersigner) {
  auto provider_data = Resolve<win::WTHelperProvDataFromStateDataFn>(wintrust, "WTHelperProvDataFromStateData");
  auto signer_of = Resolve<win::WTHelperGetProvSignerFromChainFn>(wintrust, "WTHelperGetProvSignerFromChain");
  auto cert_of = Resolve<win::WTHelperGetProvCertFromChainFn>(wintrust, "WTHelperGetProvCertFromChain");
  auto name_of = Resolve<win::CertGetNameStringWFn>(crypt32, "CertGetNameStringW");
  // Walks state, then provider data, then signer 0 (or its countersigner 0 when countersigner is
  // set), then certificate 0, which is the signer's own certificate.
  win::CRYPT_PROVIDER_CERT* own = cert_of(signer_of(provider_data(state), 0, countersigner, 0), 0);
  if (!own) return {};
  // The first call, given no buffer, returns the size including the terminating zero. The second
  // call fills a buffer of exactly that size.
  const win::DWORD size = name_of(own->pCert, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  std::u16string name(size, u'\0');
  name_of(own->pCert, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, name.data(), size);
  // Drops the terminator. "Common" comes back as size 7 and becomes 6 characters, and a size of 0
  // gives an empty name.
  name.resize(size ? size - 1 : 0);
  return common::ToUtf8(name);
}

}  // namespace

Verification VerifyThroughService(const std::string& path) {
  Verification result;
  win::HMODULE wintrust = win::LoadLibraryW(u"wintrust.dll");
  win::HMODULE crypt32 = win::LoadLibraryW(u"crypt32.dll");
  if (!wintrust || !crypt32) {
    // The marker for "could not even load the libraries", which is distinct from any status a
    // verification returns.
    result.status = 0xFFFFFFFF;
    return result;
  }
  auto verify = Resolve<win::WinVerifyTrustFn>(wintrust, "WinVerifyTrust");
  const std::u16string wide_path = common::FromUtf8(path);
  win::WINTRUST_FILE_INFO file{sizeof file, wide_path.c_str(), nullptr, nullptr};
  win::WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = win::WTD_UI_NOGOOD;
  data.dwUnionChoice = win::WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = win::WTD_STATEACTION_VERIFY;
  win::GUID action = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // Cleared first, so last_error reflects only this call and nothing set earlier.
  win::SetLastError(0);
  result.status = static_cast<std::uint32_t>(verify(nullptr, &action, &data));
  result.last_error = win::GetLastError();
  // The names are read before the close below, while the state still holds the provider data.
  result.signer = NameOf(wintrust, crypt32, data.hWVTStateData, false);
  result.countersigner = NameOf(wintrust, crypt32, data.hWVTStateData, true);
  data.dwUIChoice = win::WTD_UI_NONE;
  // A second call with WTD_STATEACTION_CLOSE releases the state kept by the verify call. It must
  // use the same action and data.
  data.dwStateAction = win::WTD_STATEACTION_CLOSE;
  verify(static_cast<win::HWND>(win::INVALID_HANDLE_VALUE), &action, &data);
  // Libraries are freed only after the close, since the close runs code inside wintrust.dll.
  win::FreeLibrary(crypt32);
  win::FreeLibrary(wintrust);
  return result;
}

ToolVerdict VerifyThroughTool(const std::string& path) {
  // The tool comes from the build folder and inherits this process's environment, including the
  // WINHOST_ROOT and trust roots a fixture has set.
  const test_support::ProcessResult run = test_support::Run({test_support::BuildDir() + "/bin/winhost", "verify", path});
  return {run.exit_code, run.output};
}

std::string ExpectedLine(std::uint32_t status, const std::string& signer, const std::string& countersigner) {
  char line[512];
  // The status is printed as eight uppercase hex digits, so 0 becomes 0x00000000. Names are
  // inserted as given, and anything past 511 characters is cut off by snprintf.
  std::snprintf(line, sizeof line, "{\"status\":\"0x%08X\",\"signer\":\"%s\",\"countersigner\":\"%s\"}\n", status,
                signer.c_str(), countersigner.c_str());
  return line;
}

}  // namespace trust_test
