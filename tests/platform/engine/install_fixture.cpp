// The installation tests' shared fixture.
#include "install_fixture.h"

#include <sstream>

#include "common/text.h"

namespace engine_test {

// The builder is returned by value, so each caller can add its own rows on top of the Binary row
// "Actions".
test_package::PackageBuilder InstallTest::NewPackage() const {
  test_package::PackageBuilder package;
  package.Row("Binary", {"Actions", ActionsLibrary()});
  return package;
}

// A failed write is only recorded through EXPECT_EQ, and the installation is still attempted, so a
// later failure may follow from it.
unsigned InstallTest::Install(const test_package::PackageBuilder& package, const std::string& command_line,
                              win::INSTALLUILEVEL level, const std::string& name) {
  const std::string path = dir_ / name;
  const std::string error = package.Write(path);
  EXPECT_EQ(error, "");
  return InstallFile(path, command_line, level);
}

unsigned InstallTest::InstallFile(const std::string& path, const std::string& command_line,
                                  win::INSTALLUILEVEL level) {
  const std::u16string log = common::FromUtf8(log_path());
  // Logging is re-enabled before every installation with each line flushed, so Log() can read the
  // whole file as soon as MsiInstallProductW returns.
  win::MsiEnableLogW(0x1C4F, log.c_str(), win::INSTALLLOGATTRIBUTES_FLUSHEACHLINE);
  win::MsiSetInternalUI(level, nullptr);
  const std::u16string package = common::FromUtf8(path);
  const std::u16string line = common::FromUtf8(command_line);
  return win::MsiInstallProductW(package.c_str(), line.c_str());
}

// The result is whatever follows the prefix on the first line that starts with it. For name
// "COUNT" and side 'S', the line "Property(S): COUNT = #42" gives "#42".
std::string InstallTest::DumpedProperty(const std::string& name, char side) const {
  const std::string prefix = std::string("Property(") + side + "): " + name + " = ";
  std::istringstream lines(Log());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return "<absent>";
}

}  // namespace engine_test
