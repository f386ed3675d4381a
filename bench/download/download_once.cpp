// One download through URLDownloadToFileW with a minimal callback:
//   download_once URL TARGET
// Exit 0 on success; the result code goes to standard error otherwise.
#include <cstdio>

#include "common/text.h"
#include "win/urlmon.h"

namespace {

/// Counts data reports and otherwise agrees to everything.
class MinimalCallback : public win::IBindStatusCallback {
 public:
  // Counts the OnProgress calls; main prints the count after a successful download.
  unsigned long reports = 0;
  // Every interface query gets E_NOINTERFACE, with the out pointer cleared when one is given, so
  // nothing else can be reached through this callback.
  win::HRESULT QueryInterface(const win::IID&, void** object) override {
    if (object) *object = nullptr;
    return win::E_NOINTERFACE;
  }
  // The count only goes up and down: Release never deletes, since the object lives on main's
  // stack. It starts at 1 for that owning reference.
  win::ULONG AddRef() override { return ++references_; }
  win::ULONG Release() override { return --references_; }
  win::HRESULT OnStartBinding(win::DWORD, win::IBinding*) override { return win::S_OK; }
  win::HRESULT GetPriority(win::LONG*) override { return win::S_OK; }
  win::HRESULT OnLowResource(win::DWORD) override { return win::S_OK; }
  // The comma expression bumps the count, then returns S_OK.
  win::HRESULT OnProgress(win::ULONG, win::ULONG, win::ULONG, win::LPCWSTR) override { return ++reports, win::S_OK; }
  win::HRESULT OnStopBinding(win::HRESULT, win::LPCWSTR) override { return win::S_OK; }
  // Returns S_OK and leaves both outputs as the caller passed them.
  win::HRESULT GetBindInfo(win::DWORD*, win::BINDINFO*) override { return win::S_OK; }
  win::HRESULT OnDataAvailable(win::DWORD, win::DWORD, win::FORMATETC*, win::STGMEDIUM*) override { return win::S_OK; }
  win::HRESULT OnObjectAvailable(const win::IID&, win::IUnknown*) override { return win::S_OK; }

 private:
  win::ULONG references_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: download_once URL TARGET\n");
    return 2;
  }
  MinimalCallback callback;
  const std::u16string url = common::FromUtf8(argv[1]);
  const std::u16string target = common::FromUtf8(argv[2]);
  const win::HRESULT result = win::URLDownloadToFileW(nullptr, url.c_str(), target.c_str(), 0, &callback);
  if (result != win::S_OK) {
    // The cast makes a failing HRESULT, which is negative, print as its eight hex digits.
    std::fprintf(stderr, "download failed: 0x%08X\n", static_cast<unsigned>(result));
    return 1;
  }
  std::fprintf(stderr, "%lu progress reports\n", callback.reports);
  return 0;
}
