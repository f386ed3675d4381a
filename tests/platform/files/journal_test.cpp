// Journal lines survive any path, and lines this code did not write are
// refused rather than guessed at.
#include "files/journal.h"

#include <gtest/gtest.h>

using winhost::files::Change;
using winhost::files::ChangeKind;
using winhost::files::DecodeChange;
using winhost::files::EncodeChange;

namespace {

// Encodes one change of each kind, including paths with tabs, newlines and backslashes, and checks
// that each becomes a single newline-terminated line that decodes back to the same change. A
// second test gives DecodeChange lines with an unknown kind, missing or extra fields, a trailing
// or unknown backslash escape, or a field where none belongs, and expects each to be refused.
TEST(JournalLine, RoundTripsEveryKindAndAwkwardPaths) {
  const Change changes[] = {
      {ChangeKind::FolderCreated, "/a/b", ""},
      {ChangeKind::FileAdded, "/a/with\ttab and\nnewline", ""},
      {ChangeKind::FileReplaced, "/a/back\\slash", "/r/backup/0"},
      {ChangeKind::FileRemoved, "/a/x", "/r/backup/1"},
      {ChangeKind::FolderRemoved, "/a/empty", ""},
      {ChangeKind::FilePreserved, "/state/products", "/r/backup/2"},
      {ChangeKind::FileAbsent, "/state/keys", ""},
      {ChangeKind::Committed, "", ""},
      {ChangeKind::Undone, "12", ""},
  };
  for (const Change& change : changes) {
    const std::string line = EncodeChange(change);
    ASSERT_TRUE(line.ends_with('\n'));
    // The only newline must be the last character, so a newline inside a path has to be written in
    // some other form.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(DecodeChange(std::string_view(line).substr(0, line.size() - 1)), change) << line;
  }
}

TEST(JournalLine, RefusesWhatItDidNotWrite) {
  const char* lines[] = {
      "",
      "unknown\t/a",
      "file-added",
      "file-added\t",
      "file-replaced\t/a",
      "file-added\t/a\textra",
      "file-added\t/a\\",
      "file-added\t/a\\q",
      "committed\t/a",
  };
  for (const char* line : lines) EXPECT_FALSE(DecodeChange(line).has_value()) << line;
}

}  // namespace
