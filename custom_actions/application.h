// CMsiDownload2: the library's application object and its shared slots.
// Holds no OS code.
#pragma once

#include <cstdint>

#include "custom_actions/owned_text.h"

namespace custom_actions {

/// One per loaded library: created when the library is loaded (it enters a
/// single-threaded COM apartment for the loading thread) and destroyed when
/// it is unloaded (leaving the apartment).  The actions fill its slots from
/// their data; a slot an action does not parse keeps what an earlier action
/// of the same load left there.
class CMsiDownload2 {
 public:
  CMsiDownload2();
  virtual ~CMsiDownload2();
  CMsiDownload2(const CMsiDownload2&) = delete;
  CMsiDownload2& operator=(const CMsiDownload2&) = delete;

  /// The application's name and the maker's settings location.  The library
  /// stores and reads no settings anywhere.
  static constexpr const char16_t* kAppName = u"Setup";
  static constexpr const char16_t* kSettingsKey = u"Marrowby";
  /// ProgressTicks before any Download call gives field 4.
  static constexpr std::int32_t kInitialProgressTicks = 10;

  OwnedText NameField;      ///< field 0: display name
  OwnedText LocationField;  ///< field 1: URL or path of the file
  OwnedText TargetField;    ///< field 2: local target path
  OwnedText ResultField;    ///< field 3: result property ("@NAME" or "@@NAME")
  /// Ticks of a download; a value given by one Download call stays in force
  /// for later calls while the library stays loaded.
  std::int32_t ProgressTicks = kInitialProgressTicks;

  /// Fills NameField and LocationField from fields 0 and 1 of ";"-separated
  /// action data; true when both are there.
  bool ParseNameAndLocation(const OwnedText& data);

 private:
  bool com_entered_ = false;
};

/// The application object of this library load.
CMsiDownload2& TheApp();

}  // namespace custom_actions
