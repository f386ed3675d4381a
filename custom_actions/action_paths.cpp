// The MakeParentPath and MakeRelativePath actions: path arithmetic into
// installer properties, with data in a "|"-separated property of their own.
#include <algorithm>
#include <string>

#include "custom_actions/actions.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/msi_custom_action.h"
#include "win/shell.h"

namespace custom_actions {
namespace {

constexpr win::DWORD kNoRelativePath = 0x80004005;

// A writable path buffer of at least MAX_PATH; a longer path keeps its length.
std::u16string PathBuffer(std::u16string_view path) {
  std::u16string buffer(path);
  buffer.resize(std::max<std::size_t>(win::MAX_PATH, path.size() + 2), u'\0');
  return buffer;
}

std::u16string Terminated(const std::u16string& buffer) { return std::u16string(buffer.c_str()); }

std::u16string ParentFolder(std::u16string_view path) {
  std::u16string buffer = PathBuffer(path);
  win::PathRemoveBackslashW(buffer.data());
  win::PathRemoveFileSpecW(buffer.data());
  win::PathAddBackslashW(buffer.data());
  return Terminated(buffer);
}

}  // namespace

unsigned MakeParentPathAction(win::MSIHANDLE session) {
  try {
    CMsiCustomAction action(session);
    const OwnedText data = action.GetProperty(u"MakeParentPath");
    if (!HasText(data)) return win::ERROR_INVALID_PARAMETER;
    const OwnedText first = GetDataField(data, 0, u'|');
    if (!first) return win::ERROR_INVALID_PARAMETER;
    OwnedText property = GetDataField(data, 1, u'|');
    OwnedText path = first;
    if (!property) {
      // One-field form: the property is rewritten with its own parent.
      property = first;
      path = action.GetProperty(*first);
    }
    action.SetProperty(*property, ParentFolder(TextOrEmpty(path)).c_str());
  } catch (...) {
  }
  return 0;
}

unsigned MakeRelativePathAction(win::MSIHANDLE session) {
  try {
    CMsiCustomAction action(session);
    const OwnedText data = action.GetProperty(u"MakeRelativePath");
    if (!HasText(data)) return win::ERROR_INVALID_PARAMETER;
    const OwnedText from = GetDataField(data, 0, u'|');
    const OwnedText to = GetDataField(data, 1, u'|');
    const OwnedText property = GetDataField(data, 2, u'|');
    if (!from || !to || !property) return win::ERROR_INVALID_PARAMETER;

    std::u16string relative(win::MAX_PATH, u'\0');
    if (!win::PathRelativePathToW(relative.data(), from->c_str(), 0, to->c_str(), 0)) return kNoRelativePath;
    win::PathRemoveBackslashW(relative.data());
    std::u16string text = Terminated(relative);
    // The host's paths may use "/" as well.
    while (text.starts_with(u".\\") || text.starts_with(u"./")) text.erase(0, 2);
    action.SetProperty(*property, text.c_str());
  } catch (...) {
  }
  return 0;
}

}  // namespace custom_actions
