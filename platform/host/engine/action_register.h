// The actions that enter an installed product in the machine's product
// registry (registry/products.h).
#pragma once

#include "engine/cmdline.h"
#include "win/types.h"

namespace winhost::engine {

class Package;
class Session;

/// ERROR_PRODUCT_VERSION when the package's product is installed from a
/// package with another package code and the command line does not ask
/// for a reinstallation; ERROR_INSTALL_FAILURE when REINSTALLMODE is not a
/// valid mode.  To check before the installation changes anything;
/// `message` receives the text to log.
win::UINT CheckInstalledVersion(const Package& package, const PropertyAssignments& command_line,
                                std::u16string* message);

/// RegisterProduct and PublishProduct: registers the product (code, package
/// code, version, name, scope, source list) and caches its package under
/// the Installer folder, both undone when the installation rolls back.
/// A reinstall keeps the cached copy, or with REINSTALLMODE v (or another
/// package of the product) replaces it with a fresh copy of this package.
/// On removal (REMOVE=ALL) the registration and the cached package go.
win::UINT RegisterProductAction(Session& session);

/// Whether this installation's registration will copy the package into the
/// cache (a first registration, another package of the product, or a
/// reinstall with v): the file actions then start that copy early.
bool RegistrationCopiesPackage(const Session& session);

}  // namespace winhost::engine
