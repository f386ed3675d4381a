// How a module's compiled resources reach libwinhost: the source that the
// resource compiler (winhost_rc) generates for a program or library calls
// these from a static initializer and finalizer.  The layout of
// winhost_resource is fixed; the generated code declares the same one.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct winhost_resource {
  std::uint16_t type;      ///< RT_RCDATA, RT_STRING, ... (integer types only)
  std::uint16_t id;        ///< integer name; string blocks are id/16+1
  std::uint16_t language;  ///< e.g. 0x1009
  std::uint16_t reserved;
  const void* data;
  std::size_t size;
};

/// Registers the resources of the module that contains `anchor` (any address
/// inside it).  The table must stay valid while the module is loaded.
void winhost_register_module_resources(const void* anchor, const winhost_resource* resources, std::size_t count);
/// Forgets them again (a library that is unloaded).
void winhost_unregister_module_resources(const void* anchor);
}
