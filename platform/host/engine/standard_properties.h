// The properties every session starts with: the machine, the user, the
// folders, the package and the installation's settings.
#pragma once

#include <string>

#include "engine/properties.h"
#include "win/msi.h"

namespace winhost::engine {

struct SessionSettings {
  std::u16string package_path;  ///< as given to the installation
  std::u16string package_code;  ///< summary information, revision number
  win::INSTALLUILEVEL ui_level = win::INSTALLUILEVEL_BASIC;
  std::u16string log_file;      ///< empty when not logging
};

/// Properties known before the package's own rows are read.
void SetMachineProperties(Properties& properties, const SessionSettings& settings);

/// The folder properties, which depend on ALLUSERS: set after the package's
/// rows and the command line (a folder already set keeps its value).
void SetFolderProperties(Properties& properties);

}  // namespace winhost::engine
