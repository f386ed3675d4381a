// The properties that tell the download package what to fetch and where to
// put it.  Holds no OS code.
#include "setup/download_properties.h"

#include "common/hresult.h"
#include "common/text.h"
#include "package/msi_package.h"
#include "win/errors.h"

namespace setup {

namespace {

// True when any listed character occurs in text; an empty list never matches.
bool Contains(const std::u16string& text, std::u16string_view characters) {
  return text.find_first_of(characters) != std::u16string::npos;
}

}  // namespace

std::u16string CandidateFileName(const std::u16string& package_file_name, const std::u16string& suffix) {
  const std::size_t dot = package_file_name.rfind(u'.');
  // A dot before the last separator belongs to a folder, not an extension: "C:\my.dir\Setup" with
  // "V" gives "C:\my.dir\SetupV".
  const std::size_t separator = package_file_name.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator))
    return package_file_name + suffix;
  return package_file_name.substr(0, dot) + suffix + package_file_name.substr(dot);
}

win::HRESULT CheckDownloadRequest(const DownloadRequest& request) {
  bool cut = Contains(request.product_name, u";") || Contains(request.location, u";") || Contains(request.target, u";|");
  // With candidates, each candidate name is checked instead of the bare package file name, since
  // only the candidates are written then; an empty candidate list checks no file name.
  if (request.candidates) {
    for (const std::u16string& suffix : *request.candidates)
      cut = cut || Contains(CandidateFileName(request.package_file_name, suffix), u";");
  } else {
    cut = cut || Contains(request.package_file_name, u";");
  }
  // Zero is success; a separator in any field yields the same single error.
  return cut ? common::HRESULT_FROM_WIN32(win::ERROR_INVALID_NAME) : 0;
}

void WriteDownloadProperties(CMsiPackage& package, const DownloadRequest& request) {
  package.SetProperty(u"DOWNLOADNAME", request.product_name);
  package.SetProperty(u"DOWNLOADPATH", request.location);
  package.SetProperty(u"DOWNLOADTARGET", request.target);
  if (!request.candidates) {
    package.SetProperty(u"DOWNLOADFILE", request.package_file_name);
    return;
  }
  // Pre-incremented, so numbering starts at 1: suffixes "V" and "W" on "Setup.msi" write
  // DOWNLOADFILE_1 "SetupV.msi" and DOWNLOADFILE_2 "SetupW.msi".
  unsigned number = 0;
  for (const std::u16string& suffix : *request.candidates)
    package.SetProperty(common::Format(u"DOWNLOADFILE_%u", {++number}),
                        CandidateFileName(request.package_file_name, suffix));
}

}  // namespace setup
