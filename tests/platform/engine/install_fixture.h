// What the installation tests share: a machine of their own (WINHOST_ROOT),
// a scripted user interface with a transcript, the test action library, and
// an in-process installation with a verbose log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "package_builder.h"
#include "support/test_support.h"
#include "win/msi.h"

namespace engine_test {

class InstallTest : public ::testing::Test {
 protected:
  InstallTest()
      : root_("WINHOST_ROOT", dir_.path() + "/machine"),
        ui_("WINHOST_UI", "script"),
        transcript_("WINHOST_TRANSCRIPT", dir_ / "transcript.jsonl"),
        answers_("WINHOST_ANSWERS", "") {}

  /// A package with the test action library as Binary row "Actions".
  test_package::PackageBuilder NewPackage() const;
  std::string ActionsLibrary() const { return test_support::BuildDir() + "/tests/engine_test_actions.so"; }

  /// Writes the package to dir/<name> and installs it in this process with a
  /// verbose log; returns the installer's result.
  unsigned Install(const test_package::PackageBuilder& package, const std::string& command_line = "",
                   win::INSTALLUILEVEL level = win::INSTALLUILEVEL_NONE, const std::string& name = "test.msi");
  unsigned InstallFile(const std::string& path, const std::string& command_line = "",
                       win::INSTALLUILEVEL level = win::INSTALLUILEVEL_NONE);

  std::string Log() const { return test_support::ReadFile(log_path()); }
  std::string log_path() const { return dir_ / "install.log"; }
  std::string Transcript() const { return test_support::ReadFile(dir_ / "transcript.jsonl"); }
  /// The value of a property in the execute sequence's dump; "<absent>"
  /// when the dump has no such line.
  std::string DumpedProperty(const std::string& name, char side = 'S') const;

  test_support::TempDir dir_;
  test_support::ScopedEnv root_;
  test_support::ScopedEnv ui_;
  test_support::ScopedEnv transcript_;
  test_support::ScopedEnv answers_;
};

}  // namespace engine_test
