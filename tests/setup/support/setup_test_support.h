// Helpers for the setup executable's tests: text conversion, a scratch
// machine profile and the boxes a run wrote to its transcript.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace setup_test {

std::u16string Wide(const std::string& text);
std::string Narrow(const std::u16string& text);

/// One box or dialog as the host's scripted user interface recorded it.
struct TranscriptEntry {
  std::string kind;
  std::string caption;
  std::string text;
  int style = -1;
  std::string answer;
  std::string name;                ///< a dialog's name
  std::string title;               ///< a dialog's title
  std::vector<std::string> texts;  ///< a dialog's texts
  std::string action;              ///< a progress row's action
  int percent = -1;                ///< a progress row's bar
};

/// The fields of one JSON object on one line: strings decoded, numbers as
/// their text, arrays as their JSON text.
std::map<std::string, std::string> ParseJsonObject(const std::string& line);
/// The strings of a JSON array of strings.
std::vector<std::string> JsonStrings(const std::string& array);

/// `build/bin/winhost products` on the machine of WINHOST_ROOT: one object
/// per installed product (see ParseJsonObject).
std::vector<std::map<std::string, std::string>> InstalledProducts();

/// Every entry of a transcript file, in order; none when it does not exist.
std::vector<TranscriptEntry> ReadTranscript(const std::string& path);

/// A private machine for one test: WINHOST_ROOT in a fresh folder, the
/// user's desktop inside it (not created), the scripted user interface, a
/// transcript, and no answers given.
class ScratchMachine {
 public:
  ScratchMachine();
  const std::string& root() const { return root_.path(); }
  std::string transcript_path() const { return root_ / "transcript.jsonl"; }
  std::string desktop() const { return root_ / "Desktop"; }
  std::vector<TranscriptEntry> Boxes() const { return ReadTranscript(transcript_path()); }
  /// The same profile as environment entries for a child process.
  std::vector<std::string> Environment() const;

 private:
  test_support::TempDir root_;
  test_support::ScopedEnv root_env_;
  test_support::ScopedEnv desktop_env_;
  test_support::ScopedEnv ui_env_;
  test_support::ScopedEnv transcript_env_;
  test_support::ScopedEnv answers_env_;
};

}  // namespace setup_test
