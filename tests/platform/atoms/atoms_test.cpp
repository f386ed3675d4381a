// The global atom table: counts, case, limits, integer atoms, sharing between
// processes of one machine and separation between machines.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "win/atoms.h"

namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

// Each test gets its own WINHOST_ROOT, so the atom table starts empty. machine must follow root
// because it reads root.path() when it is built.
class AtomsTest : public ::testing::Test {
 protected:
  TempDir root;
  ScopedEnv machine{"WINHOST_ROOT", root.path()};
};

TEST_F(AtomsTest, CountsReferencesAndIgnoresCase) {
  const win::ATOM atom = win::GlobalAddAtomW(u"Tessaly-cancel");
  // String atoms are numbered from 0xC000 up; smaller values come only from "#n" integer atoms, as
  // the cases below show.
  ASSERT_GE(atom, 0xC000);
  EXPECT_EQ(win::GlobalAddAtomW(u"TESSALY-CANCEL"), atom);
  EXPECT_EQ(win::GlobalFindAtomW(u"tessaly-cancel"), atom);

  char16_t name[64];
  // The return is the name's length without the terminator: "Tessaly-cancel" is 14 characters.
  EXPECT_EQ(win::GlobalGetAtomNameW(atom, name, 64), 14u);
  EXPECT_EQ(std::u16string(name), u"Tessaly-cancel");  // the first spelling stays

  // The two adds gave the atom two references. The first delete returns 0 and leaves it findable.
  EXPECT_EQ(win::GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(win::GlobalFindAtomW(u"Tessaly-cancel"), atom);  // one reference left
  EXPECT_EQ(win::GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(win::GlobalFindAtomW(u"Tessaly-cancel"), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
  // Deleting an atom that is already gone returns the atom itself instead of 0 and sets
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(win::GlobalDeleteAtom(atom), atom);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST_F(AtomsTest, DistinctNamesGetDistinctAtomsAndFreedValuesAreReused) {
  const win::ATOM a = win::GlobalAddAtomW(u"a");
  const win::ATOM b = win::GlobalAddAtomW(u"b");
  EXPECT_NE(a, b);
  EXPECT_EQ(win::GlobalDeleteAtom(a), 0);
  // Once a is freed, the next new name gets a's value, and b is unaffected.
  EXPECT_EQ(win::GlobalAddAtomW(u"c"), a);
  EXPECT_EQ(win::GlobalFindAtomW(u"b"), b);
}

TEST_F(AtomsTest, NamesAndIntegerAtoms) {
  struct Case {
    std::u16string name;
    win::ATOM added;  // 0 = refused with ERROR_INVALID_PARAMETER; 1 = a string atom
  };
  // Names may have up to 255 characters. "#" followed by a decimal number from 1 to 49151 (0xBFFF,
  // just below the string atoms' 0xC000) gives that number as the atom, and 0 or 49152 are
  // refused. A bare "#" or "#12a" is an ordinary string name.
  const Case cases[] = {
      {std::u16string(255, u'x'), 1},
      {std::u16string(256, u'x'), 0},
      {std::u16string(5000, u'y'), 0},
      {u"", 0},
      {u"#123", 123},
      {u"#49151", 49151},
      {u"#49152", 0},
      {u"#0", 0},
      {u"#", 1},
      {u"#12a", 1},
      {u"name with \"quotes\"\nand a line break", 1},
  };
  for (const auto& c : cases) {
    // The trace keeps at most 20 characters, each UTF-16 unit narrowed to one char, so the
    // 5000-character name stays readable.
    SCOPED_TRACE(std::string(c.name.begin(), c.name.begin() + std::min<std::size_t>(c.name.size(), 20)));
    win::SetLastError(0);
    const win::ATOM atom = win::GlobalAddAtomW(c.name.c_str());
    if (c.added == 0) {
      EXPECT_EQ(atom, 0);
      EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
      EXPECT_EQ(win::GlobalFindAtomW(c.name.c_str()), 0);
    } else if (c.added == 1) {
      EXPECT_GE(atom, 0xC000);
      EXPECT_EQ(win::GlobalFindAtomW(c.name.c_str()), atom);
    } else {
      EXPECT_EQ(atom, c.added);
      EXPECT_EQ(win::GlobalDeleteAtom(atom), 0);
    }
  }
  // A null name is refused with 0.
  EXPECT_EQ(win::GlobalAddAtomW(nullptr), 0);
}

TEST_F(AtomsTest, NameBufferIsNeverOverrun) {
  // A buffer size of 7 leaves room for 6 characters plus the terminator; buffer[7] is a sentinel
  // that must stay untouched.
  const win::ATOM atom = win::GlobalAddAtomW(std::u16string(255, u'n').c_str());
  char16_t buffer[8] = {};
  buffer[7] = u'!';
  EXPECT_EQ(win::GlobalGetAtomNameW(atom, buffer, 7), 6u);
  EXPECT_EQ(std::u16string(buffer), u"nnnnnn");
  EXPECT_EQ(buffer[7], u'!');
}

TEST_F(AtomsTest, EachMachineRootHasItsOwnTable) {
  ASSERT_NE(win::GlobalAddAtomW(u"only here"), 0);
  TempDir other;
  // Pointing WINHOST_ROOT at another folder selects a different table, where the name added under
  // the fixture's root is not found.
  ScopedEnv elsewhere("WINHOST_ROOT", other.path());
  EXPECT_EQ(win::GlobalFindAtomW(u"only here"), 0);
}

// Several processes add and delete at once; no update may be lost.
TEST_F(AtomsTest, ProcessesAddingAndDeletingAtOnceLoseNothing) {
  // Each round adds "shared" and "kept" once and deletes one "shared" reference found by a
  // differently cased name. "shared" therefore nets to zero while "kept" gathers 4 × 150 = 600
  // references.
  constexpr int kProcesses = 4;
  constexpr int kRounds = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kRounds; ++i) {
        ok &= win::GlobalAddAtomW(u"shared") != 0;
        ok &= win::GlobalAddAtomW(u"kept") != 0;
        ok &= win::GlobalDeleteAtom(win::GlobalFindAtomW(u"SHARED")) == 0;
      }
      // _exit ends the child without running exit handlers or test teardown inherited from the
      // parent.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(win::GlobalFindAtomW(u"shared"), 0);
  const win::ATOM kept = win::GlobalFindAtomW(u"kept");
  ASSERT_NE(kept, 0);
  // Exactly 600 deletes must each return 0, and only then is "kept" gone, so no concurrent
  // increment was lost.
  for (int i = 0; i < kProcesses * kRounds; ++i) ASSERT_EQ(win::GlobalDeleteAtom(kept), 0) << i;
  EXPECT_EQ(win::GlobalFindAtomW(u"kept"), 0);
}

TEST_F(AtomsTest, WinhostToolListsAtomsWithCounts) {
  // The second add differs only in case, so the tool must report one atom under the first
  // spelling, with its quotes JSON-escaped and a count of 2.
  const win::ATOM atom = win::GlobalAddAtomW(u"Tessaly \"2.0\"-cancel");
  win::GlobalAddAtomW(u"tessaly \"2.0\"-CANCEL");
  const auto result = test_support::Run({test_support::BuildDir() + "/bin/winhost", "atoms"},
                                        {"WINHOST_ROOT=" + root.path()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "{\"atom\":" + std::to_string(atom) + ",\"name\":\"Tessaly \\\"2.0\\\"-cancel\",\"count\":2}\n");
}

}  // namespace
