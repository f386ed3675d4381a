// Component key paths from the Component, File and Registry tables.
#include "engine/component_key_path.h"

#include <cstdio>

#include "engine/session.h"
#include "files/safe_path.h"

namespace winhost::engine {
namespace {

constexpr int kRegistryKeyPath = 0x4;
constexpr int kOdbcDataSource = 0x20;
constexpr int kSixtyFourBit = 0x100;
constexpr int kRootByScope = -1;  // HKLM per machine, HKCU per user

// A folder that costing put in component_directories for this component wins over the value of the
// Directory_ property. The map is read only while states_lock is held.
std::u16string FolderOf(const Session& session, std::u16string_view component, const std::u16string& directory) {
  std::lock_guard guard(session.states_lock);
  const auto folder = session.component_directories.find(component);
  return folder != session.component_directories.end() ? folder->second : session.Property(directory);
}

// With no File table or no matching row, the bare key is returned. Otherwise the result is the
// folder followed by the name PickName takes from FileName.
std::u16string FilePath(const Session& session, const std::u16string& folder, const std::u16string& file) {
  if (!session.Pkg().HasTable("File")) return file;
  const auto row = session.Pkg().SelectOne("SELECT `FileName` FROM `File` WHERE `File` = ?", file);
  return row ? folder + std::u16string(files::PickName(row->Text(1), true)) : file;
}

// Root -1 becomes 2 when ALLUSERS is "1" and 1 otherwise, and the 64-bit attribute adds 20, so a
// per-machine 64-bit row gives "22:\Key\Name". A root outside 0..99 prints as "00". Key and Name
// both go through Format. With no Registry table or no matching row, the key name itself comes
// back.
std::u16string RegistryPath(const Session& session, const std::u16string& key, int attributes) {
  if (!session.Pkg().HasTable("Registry")) return key;
  const auto row = session.Pkg().SelectOne("SELECT `Root`, `Key`, `Name` FROM `Registry` WHERE `Registry` = ?", key);
  if (!row) return key;
  int root = row->Integer(1);
  if (root == kRootByScope) root = session.Property(u"ALLUSERS") == u"1" ? 2 : 1;
  if (attributes & kSixtyFourBit) root += 20;
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%02d", root < 0 || root > 99 ? 0 : root);
  std::u16string path(prefix, prefix + 2);
  return path + u":\\" + session.Format(row->Text(2)) + u"\\" + session.Format(row->Text(3));
}

}  // namespace

// The checks run in a fixed order. An empty KeyPath gives the folder. The registry bit is tested
// before the ODBC bit, so a component with both is read as a registry key path. Anything else is a
// File key. A missing table or row gives "".
std::u16string ComponentKeyPath(const Session& session, std::u16string_view component) {
  if (!session.Pkg().HasTable("Component")) return {};
  const auto row =
      session.Pkg().SelectOne("SELECT `KeyPath`, `Attributes`, `Directory_` FROM `Component` WHERE `Component` = ?", component);
  if (!row) return {};
  const std::u16string key = row->Text(1);
  const int attributes = row->Integer(2);
  const std::u16string folder = FolderOf(session, component, row->Text(3));
  if (key.empty()) return folder;
  if (attributes & kRegistryKeyPath) return RegistryPath(session, key, attributes);
  if (attributes & kOdbcDataSource) return key;
  return FilePath(session, folder, key);
}

}  // namespace winhost::engine
