// Special folders, preparing a folder for writing (with the user's consent
// taken from the script), and the file-system path questions.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/support/test_support.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace {

using test_support::FileExists;
using test_support::ScopedEnv;
using test_support::TempDir;

std::u16string Wide(const std::string& text) { return common::FromUtf8(text); }

std::string FolderPath(win::INT csidl) {
  char16_t path[win::MAX_PATH] = u"junk";
  if (win::SHGetFolderPathW(nullptr, csidl, nullptr, win::SHGFP_TYPE_CURRENT, path) != win::S_OK) return "<failed>";
  return common::ToUtf8(path);
}

TEST(SpecialFolders, DesktopComesFromTheUserDirsAndIsNotCreated) {
  TempDir home, root;
  ScopedEnv home_env("HOME", home.path()), config("XDG_CONFIG_HOME", ""), desktop("XDG_DESKTOP_DIR", ""),
      root_env("WINHOST_ROOT", root.path());
  EXPECT_EQ(FolderPath(win::CSIDL_DESKTOPDIRECTORY), home / "Desktop");
  mkdir((home / ".config").c_str(), 0700);
  test_support::WriteFile(home / ".config/user-dirs.dirs", "# written by xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(FolderPath(win::CSIDL_DESKTOPDIRECTORY), home / "Schreibtisch");
  EXPECT_FALSE(FileExists(home / "Schreibtisch"));
  {
    ScopedEnv explicit_desktop("XDG_DESKTOP_DIR", home / "Elsewhere/");
    EXPECT_EQ(FolderPath(win::CSIDL_DESKTOPDIRECTORY), home / "Elsewhere");
  }
  EXPECT_EQ(FolderPath(win::CSIDL_DESKTOPDIRECTORY | win::CSIDL_FLAG_CREATE), home / "Schreibtisch");
  EXPECT_TRUE(FileExists(home / "Schreibtisch"));
}

TEST(SpecialFolders, MachineFoldersLiveUnderTheRoot) {
  TempDir home, root;
  ScopedEnv home_env("HOME", home.path()), cache("XDG_CACHE_HOME", ""), root_env("WINHOST_ROOT", root.path()),
      arch("WINHOST_ARCH", "x86");
  for (const win::INT csidl : {win::CSIDL_APPDATA, win::CSIDL_LOCAL_APPDATA, win::CSIDL_PROGRAM_FILES}) {
    const std::string folder = FolderPath(csidl);
    EXPECT_EQ(folder.rfind(root.path() + "/drive_c/", 0), 0u) << folder;
    EXPECT_TRUE(FileExists(folder)) << folder;
    EXPECT_NE(folder.back(), '/');
  }
  EXPECT_EQ(FolderPath(win::CSIDL_PROGRAM_FILES), root / "drive_c/Program Files");
  EXPECT_EQ(FolderPath(win::CSIDL_INTERNET_CACHE).rfind(home / ".cache/", 0), 0u);
  char16_t path[win::MAX_PATH];
  EXPECT_EQ(win::SHGetFolderPathW(nullptr, 0x7777, nullptr, 0, path), win::E_INVALIDARG);
}

TEST(PrepareForWrite, CreatesAsksOrRefuses) {
  TempDir dir, runtime;
  const std::string transcript = dir / "transcript.jsonl";
  ScopedEnv ui("WINHOST_UI", "script"), record("WINHOST_TRANSCRIPT", transcript);
  test_support::WriteFile(dir / "file", "x");
  struct Case {
    std::string path;
    win::DWORD flags;
    const char* answers;
    win::HRESULT result;
    bool exists_after;
    bool asked;
  };
  const Case cases[] = {
      {dir.path(), win::SHPPFW_NONE, "", win::S_OK, true, false},
      {dir / "missing", win::SHPPFW_NONE, "", static_cast<win::HRESULT>(0x80070003), false, false},
      {dir / "a/b/c", win::SHPPFW_DIRCREATE, "", win::S_OK, true, false},
      {dir / "file", win::SHPPFW_DIRCREATE, "", static_cast<win::HRESULT>(0x8007010B), true, false},
      {dir / "x/y/file.doc", win::SHPPFW_DIRCREATE | win::SHPPFW_IGNOREFILENAME, "", win::S_OK, false, false},
      {"relative/dir", win::SHPPFW_DIRCREATE, "", static_cast<win::HRESULT>(0x80070003), false, false},
      {dir / "asked/yes", win::SHPPFW_ASKDIRCREATE, "yes", win::S_OK, true, true},
      {dir / "asked/no", win::SHPPFW_ASKDIRCREATE, "no", static_cast<win::HRESULT>(0x800704C7), false, true},
      {dir / "asked/default", win::SHPPFW_ASKDIRCREATE, "", win::S_OK, true, true},
      {dir.path(), win::SHPPFW_ASKDIRCREATE, "no", win::S_OK, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ScopedEnv answers("WINHOST_ANSWERS", c.answers);
    std::remove(transcript.c_str());
    const std::u16string path = Wide(c.path);
    EXPECT_EQ(win::SHPathPrepareForWriteW(nullptr, nullptr, path.c_str(), c.flags), c.result);
    EXPECT_EQ(FileExists(c.path), c.exists_after);
    const std::string shown = FileExists(transcript) ? test_support::ReadFile(transcript) : "";
    EXPECT_EQ(!shown.empty(), c.asked);
    if (c.asked) {
      EXPECT_NE(shown.find("\"text\":\"The folder '" + c.path + "' doesn't exist.  Do you want to create it?\""),
                std::string::npos) << shown;
    }
  }
  EXPECT_TRUE(FileExists(dir / "x/y"));
  EXPECT_FALSE(FileExists(dir / "x/y/file.doc"));
}

TEST(PathQueries, ExistsAndIsDirectory) {
  TempDir dir;
  test_support::WriteFile(dir / "f", "x");
  const std::u16string folder = Wide(dir.path()), file = Wide(dir / "f"), missing = Wide(dir / "m");
  EXPECT_TRUE(win::PathFileExistsW(folder.c_str()));
  EXPECT_TRUE(win::PathFileExistsW(file.c_str()));
  EXPECT_FALSE(win::PathFileExistsW(missing.c_str()));
  EXPECT_EQ(win::PathIsDirectoryW(folder.c_str()), static_cast<win::BOOL>(win::FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(win::PathIsDirectoryW(file.c_str()), win::FALSE);
  EXPECT_EQ(win::PathIsDirectoryW(missing.c_str()), win::FALSE);
}

}  // namespace
