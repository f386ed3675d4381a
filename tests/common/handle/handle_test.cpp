// The handle holder: release on destruction and reassignment, in the order
// that keeps the holder consistent while the old handle is released.
#include <gtest/gtest.h>

#include <vector>

#include "common/handle.h"
#include "common/hresult.h"

namespace {

struct Events {
  std::vector<int> released;
  std::vector<int> held_during_release;
};
Events* events = nullptr;

template <typename Holder>
struct Watched;

struct IntTraits {
  using Handle = int;
  static Handle InvalidValue() { return -1; }
  static void Release(Handle h) { events->released.push_back(h); }
};

class WatchingHolder : public common::tHandle<IntTraits> {
 public:
  using tHandle::tHandle;
  using tHandle::operator=;

 protected:
  void Release(int handle) override {
    events->held_during_release.push_back(Get());
    tHandle::Release(handle);
  }
};

TEST(Handle, ReleasesOnDestructionOnlyValidHandles) {
  Events e;
  events = &e;
  { common::tHandle<IntTraits> h(7); }
  { common::tHandle<IntTraits> none; }
  EXPECT_EQ(e.released, std::vector<int>{7});
}

TEST(Handle, ReassignmentReleasesOldAfterHolderIsInvalid) {
  Events e;
  events = &e;
  {
    WatchingHolder h(3);
    h = 4;
    EXPECT_EQ(h.Get(), 4);
    h = 4;  // the same handle again is not released
  }
  EXPECT_EQ(e.released, (std::vector<int>{3, 4}));
  // The derived (virtual) release ran for the reassignment and saw the holder
  // already invalid; at destruction only the base part is left.
  EXPECT_EQ(e.held_during_release, std::vector<int>{-1});
}

TEST(Handle, DetachGivesUpOwnership) {
  Events e;
  events = &e;
  {
    common::tHandle<IntTraits> h(9);
    EXPECT_EQ(h.Detach(), 9);
    EXPECT_FALSE(h.IsValid());
  }
  EXPECT_TRUE(e.released.empty());
}

TEST(Handle, InvalidValuesOfPlainHandles) {
  EXPECT_EQ(common::MutexHandle().Get(), nullptr);
  EXPECT_EQ(common::FileHandle().Get(), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(common::ModuleHandle().Get(), nullptr);
}

TEST(HResult, FromWin32) {
  struct Case {
    long long in;
    std::uint32_t out;
  } cases[] = {
      {0, 0},
      {2, 0x80070002},
      {1618, 0x80070652},
      {0x12345, 0x80072345},
      {static_cast<std::int32_t>(0x800C0005), 0x800C0005},
      {0x80070642u, 0x80070642},  // already an HRESULT, passed as a DWORD
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<std::uint32_t>(common::HRESULT_FROM_WIN32(c.in)), c.out) << c.in;
}

TEST(HResult, FromLastError) {
  win::SetLastError(0);
  EXPECT_EQ(common::HResultFromLastError(), 0);
  EXPECT_EQ(common::HResultFromLastErrorOr(), win::E_FAIL);
  win::SetLastError(5);
  EXPECT_EQ(common::HResultFromLastErrorOr(), win::E_ACCESSDENIED);
}

}  // namespace
