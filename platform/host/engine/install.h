// Installations started by the engine itself, inside one in progress.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace winhost::registry {
struct Product;
}

namespace winhost::engine {

class Session;

/// Runs another package inside the execute phase of the installation of
/// `parent`, which already holds the execution lock: silent, its lines
/// added to the log in use, and its changes part of the parent's (kept or
/// undone with them).
win::UINT RunNestedInstallation(Session& parent, const std::u16string& package_path,
                                std::u16string_view command_line);

/// Removes an installed product through the package cached when it was
/// registered, in the scope it was installed in: inside the installation of
/// `parent` when there is one, else as a call of its own at the level set
/// last.
win::UINT RemoveThroughCachedPackage(const registry::Product& product, Session* parent);

}  // namespace winhost::engine
