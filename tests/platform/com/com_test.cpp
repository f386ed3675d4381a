// COM on the host: counted apartments and creation of registered classes.
#include <gtest/gtest.h>

#include "common/text.h"
#include "registry/keys.h"
#include "tests/support/test_support.h"
#include "win/ole.h"

namespace {

constexpr win::CLSID kClass = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
// The key is the braced text form of kClass; its default value names the in-process server
// library.
constexpr char16_t kServerKey[] = u"Software\\Classes\\CLSID\\{12345678-1234-5678-0102-030405060708}\\InprocServer32";
constexpr win::HRESULT RPC_E_CHANGED_MODE = static_cast<win::HRESULT>(0x80010106);
constexpr win::HRESULT CO_E_NOTINITIALIZED = static_cast<win::HRESULT>(0x800401F0);
constexpr win::HRESULT CO_E_ERRORINDLL = static_cast<win::HRESULT>(0x800401F9);
constexpr win::HRESULT CLASS_E_NOAGGREGATION = static_cast<win::HRESULT>(0x80040110);

// Each test gets its own registry because WINHOST_ROOT points at a fresh temporary folder. env_ is
// declared after root_, so root_.path() exists when the variable is set.
class Com : public ::testing::Test {
 protected:
  // Writes the library path as the default (empty-named) value of the class's InprocServer32 key.
  // It uses LocalMachine unless a test asks for the per-user hive. Each call overwrites the value
  // an earlier call wrote under the same root.
  void Serve(const char* library, winhost::registry::Root root = winhost::registry::Root::LocalMachine) {
    ASSERT_EQ(winhost::registry::SetValue(root, kServerKey, u"", winhost::registry::Value::String(common::FromUtf8(library))), 0u);
  }
  // Asks for IUnknown and checks that a success comes with an object and a failure without one. It
  // releases the object at once and returns only the HRESULT.
  win::HRESULT Create(win::DWORD context = win::CLSCTX_SERVER, win::IUnknown* outer = nullptr) {
    win::IUnknown* object = nullptr;
    const win::HRESULT hr =
        win::CoCreateInstance(kClass, outer, context, win::IID_IUnknown, reinterpret_cast<void**>(&object));
    EXPECT_EQ(win::SUCCEEDED(hr), object != nullptr);
    if (object) object->Release();
    return hr;
  }
  test_support::TempDir root_;
  test_support::ScopedEnv env_{"WINHOST_ROOT", root_.path()};
};

TEST_F(Com, ApartmentsAreCountedPerThread) {
  EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
  // The repeated call with the same model gets S_FALSE but still counts, so two CoUninitialize
  // calls are needed. The calls refused for a changed model or a non-null reserved pointer add
  // nothing. After the two calls, creation reports CO_E_NOTINITIALIZED.
  EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_FALSE);
  EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  int dummy = 0;
  EXPECT_EQ(win::CoInitializeEx(&dummy, win::COINIT_APARTMENTTHREADED), win::E_INVALIDARG);
  win::CoUninitialize();
  win::CoUninitialize();
  EXPECT_EQ(Create(), CO_E_NOTINITIALIZED);
  win::CoUninitialize();  // one too many: harmless
}

TEST_F(Com, CreationAnswersForEachKindOfRegistration) {
  ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
  EXPECT_EQ(Create(), win::REGDB_E_CLASSNOTREG);
  Serve(SERVER_WITH_CLASS);
  EXPECT_EQ(Create(), win::S_OK);
  EXPECT_EQ(Create(win::CLSCTX_LOCAL_SERVER), win::REGDB_E_CLASSNOTREG);  // only in-process servers here
  int outer = 0;
  EXPECT_EQ(Create(win::CLSCTX_SERVER, reinterpret_cast<win::IUnknown*>(&outer)), CLASS_E_NOAGGREGATION);
  // Each later Serve replaces the registered library, so these results belong to the new library
  // alone.
  Serve(SERVER_WITHOUT_ENTRY);
  EXPECT_EQ(Create(), CO_E_ERRORINDLL);
  Serve("/nonexistent/server.so");
  EXPECT_EQ(Create(), static_cast<win::HRESULT>(0x8007007E));  // the library's load error
  win::CoUninitialize();
}

// A missing library is registered for the machine and a working one for the user. Success
// therefore shows that the per-user registration is read first.
TEST_F(Com, PerUserRegistrationComesFirst) {
  ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
  Serve("/nonexistent/server.so");
  Serve(SERVER_WITH_CLASS, winhost::registry::Root::CurrentUser);
  EXPECT_EQ(Create(), win::S_OK);
  win::CoUninitialize();
}

}  // namespace
