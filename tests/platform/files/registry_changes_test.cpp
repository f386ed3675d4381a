// Registry values changed under an install transaction: rollback and the
// recovery after a crash put back exactly what was there.
#include "files/registry_changes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using winhost::files::InstallTransaction;
using winhost::files::RegistryLocation;
namespace registry = winhost::registry;

// Lives in the local-machine hive under an explicit 64-bit view, and the fixture constructor gives
// it a value, so every test starts with something there to replace, remove or restore.
const RegistryLocation kExisting{registry::Root::LocalMachine, registry::View::Bits64, u"Software\\Existing", u"Setting"};
// Absent before each test. It sits two levels below Software, so ExpectAsBefore can check that
// Software\\Fresh, created only to hold it, goes away again. The empty name addresses the key's
// default value.
const RegistryLocation kFresh{registry::Root::CurrentUser, registry::View::Default, u"Software\\Fresh\\Deeper", u""};

// Any nonzero status from GetValue becomes nullopt, so a missing key and a missing value both read
// as absent.
std::optional<registry::Value> Read(const RegistryLocation& at) {
  registry::Value value;
  if (registry::GetValue(at.root, at.key, at.name, &value, at.view) != 0) return std::nullopt;
  return value;
}

// An absent value never matches. All four fields are compared, so the check does not depend on
// which field a given type fills.
bool SameValue(const std::optional<registry::Value>& a, const registry::Value& b) {
  return a && a->type == b.type && a->text == b.text && a->number == b.number && a->bytes == b.bytes;
}

class RegistryChangesTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so root_ exists before root_env_ reads its path. The
  // constructor body runs after original_ is initialised, and only then is kExisting written under
  // the new WINHOST_ROOT and amd64 settings.
  RegistryChangesTest() : root_env_("WINHOST_ROOT", root_.path()), arch_env_("WINHOST_ARCH", "amd64") {
    EXPECT_EQ(registry::SetValue(kExisting.root, kExisting.key, kExisting.name, original_, kExisting.view), 0u);
  }

  // Uses EXPECT rather than ASSERT because an ASSERT cannot sit in a function that returns a
  // value. On failure the caller receives null.
  std::unique_ptr<InstallTransaction> Begin() {
    winhost::files::FileResult error;
    auto t = InstallTransaction::Begin(&error);
    EXPECT_TRUE(t) << error.message;
    return t;
  }

  // An ASSERT failing here returns only from this helper. The calling test goes on unless it
  // checks for a fatal failure.
  void MakeChanges(InstallTransaction& t) {
    ASSERT_TRUE(SetRegistryValue(t, kExisting, registry::Value::String(u"replaced")));
    ASSERT_TRUE(SetRegistryValue(t, kFresh, registry::Value::Dword(7)));
  }

  // The state every undo path must reach: the original binary value back, the fresh value gone,
  // and its parent key gone too. This shows that keys created for a value are removed with it.
  void ExpectAsBefore() {
    EXPECT_TRUE(SameValue(Read(kExisting), original_));
    EXPECT_FALSE(Read(kFresh));
    EXPECT_FALSE(registry::KeyExists(kFresh.root, u"Software\\Fresh", kFresh.view));
  }

  test_support::TempDir root_;
  test_support::ScopedEnv root_env_;
  test_support::ScopedEnv arch_env_;
  // Holds a zero byte and a 255 byte, so a restore that drops bytes or treats the data as text
  // would not compare equal.
  registry::Value original_ = registry::Value::Binary({0, 1, 0, 255});
};

TEST_F(RegistryChangesTest, RollbackRestoresReplacedAndRemovesAdded) {
  auto t = Begin();
  MakeChanges(*t);
  // Confirms the write really reached the registry, so the absence checked later is caused by
  // Rollback.
  EXPECT_TRUE(SameValue(Read(kFresh), registry::Value::Dword(7)));
  ASSERT_TRUE(t->Rollback());
  ExpectAsBefore();
}

TEST_F(RegistryChangesTest, RemovedValueComesBack) {
  auto t = Begin();
  ASSERT_TRUE(RemoveRegistryValue(*t, kExisting));
  ASSERT_TRUE(RemoveRegistryValue(*t, kFresh));  // missing: nothing to do
  EXPECT_FALSE(Read(kExisting));
  ASSERT_TRUE(t->Rollback());
  EXPECT_TRUE(SameValue(Read(kExisting), original_));
}

TEST_F(RegistryChangesTest, CommitKeepsTheValues) {
  auto t = Begin();
  MakeChanges(*t);
  ASSERT_TRUE(t->Commit());
  EXPECT_TRUE(SameValue(Read(kExisting), registry::Value::String(u"replaced")));
  EXPECT_TRUE(SameValue(Read(kFresh), registry::Value::Dword(7)));
}

// After the transaction created Software\\Fresh, another writer adds its own value there. Rollback
// removes only the transaction's value and keeps the key that now holds the other one.
TEST_F(RegistryChangesTest, KeyGivenOtherValuesMeanwhileSurvives) {
  auto t = Begin();
  MakeChanges(*t);
  ASSERT_EQ(registry::SetValue(kFresh.root, u"Software\\Fresh", u"other", registry::Value::String(u"x"), kFresh.view), 0u);
  ASSERT_TRUE(t->Rollback());
  EXPECT_FALSE(Read(kFresh));
  EXPECT_TRUE(registry::KeyExists(kFresh.root, u"Software\\Fresh", kFresh.view));
}

TEST_F(RegistryChangesTest, KilledInstallationIsUndoneByTheNextRun) {
  // The child makes the changes and then kills itself with SIGKILL, so no destructor or rollback
  // runs. Exits 2 to 4 mark which step failed instead, and those make WIFSIGNALED fail in the
  // parent.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    winhost::files::FileResult error;
    auto t = InstallTransaction::Begin(&error);
    if (!t) _exit(2);
    if (!SetRegistryValue(*t, kExisting, registry::Value::String(u"replaced"))) _exit(3);
    if (!SetRegistryValue(*t, kFresh, registry::Value::Dword(7))) _exit(4);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(SameValue(Read(kFresh), registry::Value::Dword(7)));  // the registry reads after the kill
  // Recovery in the parent must find exactly one interrupted transaction, the child's, and undo it
  // completely.
  EXPECT_EQ(winhost::files::RecoverInterruptedInstallations(), 1);
  ExpectAsBefore();
}

TEST(RegistryJournalText, ValuesAndLocationsRoundTrip) {
  // The explicit length 8 keeps the embedded and trailing nulls that a plain literal would cut at
  // the first null.
  registry::Value multi = registry::Value::String(std::u16string(u"one\0two\0", 8), registry::REG_MULTI_SZ);
  // Covers a tab inside text, the largest dword, empty and high-bit binary, and a multi-string
  // with nulls. Each must survive encoding to text and decoding back unchanged.
  const registry::Value values[] = {registry::Value::String(u"text with \t tab"), registry::Value::Dword(0xffffffff),
                                    registry::Value::Binary({}), registry::Value::Binary({0, 0x7f, 0x80}), multi};
  for (const auto& value : values) {
    EXPECT_TRUE(SameValue(winhost::files::DecodeValue(winhost::files::EncodeValue(value)), value));
  }
  const auto location = winhost::files::DecodeLocation(winhost::files::EncodeLocation(kExisting));
  ASSERT_TRUE(location);
  EXPECT_EQ(location->key, kExisting.key);
  EXPECT_EQ(location->name, kExisting.name);
  EXPECT_EQ(location->view, kExisting.view);
  // Each string is malformed in a different way. The literals are split after each \x1f so that a
  // following 2 or 0 is not absorbed into the hex escape.
  for (const char* bad : {"", "1", "1\x1f" "2\x1f" "zz\x1f", "x\x1f" "0\x1f\x1f"})
    EXPECT_FALSE(winhost::files::DecodeValue(bad)) << bad;
  // Refused in turn: empty input, an unknown root name, an unknown view and an empty key.
  for (const char* bad : {"", "HKXX\x1f" "default\x1fk\x1fn", "HKLM\x1f" "16\x1fk\x1fn", "HKLM\x1f" "default\x1f\x1fn"})
    EXPECT_FALSE(winhost::files::DecodeLocation(bad)) << bad;
}

}  // namespace
