// Installations started by the engine itself, inside one in progress.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace winhost::registry {
struct Product;
}

namespace winhost::engine {

/// Runs another package inside the execute phase of the installation in
/// progress, which already holds the execution lock: silent, its lines
/// added to the log in use.
win::UINT RunNestedInstallation(const std::u16string& package_path, std::u16string_view command_line);

/// Removes an installed product through the package cached when it was
/// registered, in the scope it was installed in; `nested` inside another
/// installation, else as a call of its own at the level set last.
win::UINT RemoveThroughCachedPackage(const registry::Product& product, bool nested);

}  // namespace winhost::engine
