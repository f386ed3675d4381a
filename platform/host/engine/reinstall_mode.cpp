// REINSTALL and REINSTALLMODE read from a session or a command line.
#include "engine/reinstall_mode.h"

#include "common/text.h"
#include "engine/package.h"
#include "engine/session.h"

namespace winhost::engine {
namespace {

// message is written only on failure, from the letters and the unknown letter that the parser
// reports.
std::optional<files::ReinstallMode> Parse(std::u16string_view letters, std::string* message) {
  char16_t unknown = 0;
  auto mode = files::ParseReinstallMode(letters, &unknown);
  if (!mode) *message = files::InvalidReinstallModeMessage(letters, unknown);
  return mode;
}

}  // namespace

std::optional<ReinstallRequest> ReinstallRequestOf(const Session& session, std::string* message) {
  const std::u16string letters = session.Property(u"REINSTALLMODE");
  ReinstallRequest request;
  // reinstalling comes from REINSTALL alone; the mode is parsed either way.
  request.reinstalling = !session.Property(u"REINSTALL").empty();
  // An empty REINSTALLMODE falls back to kDefaultReinstallMode, and a bad letter fails the request
  // even when REINSTALL is empty.
  const auto mode = Parse(letters.empty() ? files::kDefaultReinstallMode : std::u16string_view(letters), message);
  if (!mode) return std::nullopt;
  request.mode = *mode;
  return request;
}

std::u16string CheckReinstallMode(const Package& package, const PropertyAssignments& command_line) {
  std::optional<std::u16string> letters;
  // The loop runs to the end, so the last REINSTALLMODE on the command line wins.
  for (const auto& [name, value] : command_line)
    if (name == u"REINSTALLMODE") letters = value;
  // The Property table is asked only when the command line has no value; a missing table or row
  // leaves letters unset.
  if (!letters)
    if (const auto row = package.SelectOne("SELECT `Value` FROM `Property` WHERE `Property` = ?", u"REINSTALLMODE"))
      letters = row->Text(1);
  std::string message;
  // No value anywhere counts as valid; an empty value that is found is parsed as it is, without
  // the default that ReinstallRequestOf substitutes.
  if (!letters || Parse(*letters, &message)) return {};
  return common::FromUtf8(message);
}

}  // namespace winhost::engine
