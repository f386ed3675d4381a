// tHandle: the owning holder of one system handle.  Holds no OS code.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "win/kernel.h"

namespace common {

/// Traits of a plain kernel handle whose "no handle" value is `Invalid`
/// (0 for a mutex, -1 for a file); released with CloseHandle.
template <typename THandle, std::intptr_t Invalid>
struct tHandleType {
  using Handle = THandle;
  static Handle InvalidValue() {
    if constexpr (std::is_pointer_v<Handle>)
      return reinterpret_cast<Handle>(Invalid);
    else
      return static_cast<Handle>(Invalid);
  }
  static void Release(Handle handle) { win::CloseHandle(handle); }
};

/// Traits of a loaded library, released by unloading it.
struct tHandleTypeModule {
  using Handle = win::HMODULE;
  static Handle InvalidValue() { return nullptr; }
  static void Release(Handle handle) { win::FreeLibrary(handle); }
};

/// Owns one handle: releases it on destruction and when given another one.
/// On reassignment the old handle is taken out and the holder set invalid
/// before the old one is released, so a release that looks back at the
/// holder never sees a handle that is going away.
template <typename Traits>
class tHandle {
 public:
  using Handle = typename Traits::Handle;

  tHandle() : handle_(Traits::InvalidValue()) {}
  explicit tHandle(Handle handle) : handle_(handle) {}
  tHandle(const tHandle&) = delete;
  tHandle& operator=(const tHandle&) = delete;
  virtual ~tHandle() { Reset(Traits::InvalidValue()); }

  tHandle& operator=(Handle handle) {
    if (handle != handle_) Reset(handle);
    return *this;
  }

  Handle Get() const { return handle_; }
  operator Handle() const { return handle_; }
  bool IsValid() const { return handle_ != Traits::InvalidValue(); }

  /// Gives up ownership without releasing.
  Handle Detach() { return std::exchange(handle_, Traits::InvalidValue()); }

 protected:
  /// Releases one handle; a derived holder may release differently.
  virtual void Release(Handle handle) { Traits::Release(handle); }

 private:
  void Reset(Handle replacement) {
    Handle old = std::exchange(handle_, Traits::InvalidValue());
    if (old != Traits::InvalidValue()) Release(old);
    handle_ = replacement;
  }

  Handle handle_;
};

using MutexHandle = tHandle<tHandleType<win::HANDLE, 0>>;
using FileHandle = tHandle<tHandleType<win::HANDLE, -1>>;
using ModuleHandle = tHandle<tHandleTypeModule>;

}  // namespace common
