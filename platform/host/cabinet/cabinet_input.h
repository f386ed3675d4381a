// Opens the byte stream of a cabinet (file or package stream) and loads its
// header with libgcab; keeps whatever the stream needs alive.
#pragma once

#include <memory>

// The platform headers come first: they define TRUE and FALSE as constants,
// which GLib's macros of the same names would otherwise break.
#include "cabinet/cabinet.h"
#include "win/errors.h"

#include <libgcab.h>

namespace winhost::cabinet {

class CabinetInput {
 public:
  /// nullptr with `error` set when the cabinet cannot be reached or read.
  static std::unique_ptr<CabinetInput> Open(const CabinetSource& source, CabinetResult* error);
  ~CabinetInput();
  CabinetInput(const CabinetInput&) = delete;
  CabinetInput& operator=(const CabinetInput&) = delete;

  GCabCabinet* cabinet() const { return cabinet_; }

 private:
  CabinetInput() = default;
  bool Load(const CabinetSource& source, CabinetResult* error);

  gpointer database_ = nullptr;  // owned when the package was opened here
  gpointer query_ = nullptr;
  gpointer record_ = nullptr;
  GInputStream* stream_ = nullptr;
  GCabCabinet* cabinet_ = nullptr;
};

/// A failure result from a GError ("<what> <cabinet>: <message>"), with the
/// code that the kind of error calls for.
CabinetResult FailureFrom(const GError* error, const std::string& what, const CabinetSource& source);

}  // namespace winhost::cabinet
