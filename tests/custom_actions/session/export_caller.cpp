// A custom action for tests: calls exports of the real MsiDownload2.so in
// its own session, one after another while the library stays loaded, and
// records each result code.  Its data property "ExportCalls" lists the calls
// separated by "^^"; each is "entry#data", where the data goes into the
// property the entry reads ("CustomActionData", or the path and property
// actions' own).  The result codes land in "EXPORT_RESULTS", comma-separated.
// A call written "&MS:entry" runs on a thread of its own after MS
// milliseconds, with the data in force at that moment (as a Cancel button
// would while a download runs); its code follows the others, marked "&".
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "win/kernel.h"
#include "win/msi.h"

namespace {

std::u16string Property(win::MSIHANDLE session, const char16_t* name) {
  std::u16string value(4096, u'\0');
  win::DWORD size = static_cast<win::DWORD>(value.size());
  if (win::MsiGetPropertyW(session, name, value.data(), &size) != 0) return {};
  value.resize(size);
  return value;
}

std::vector<std::u16string> SplitOn(const std::u16string& text, const std::u16string& separator) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::u16string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// The property an entry point reads its data from.
std::u16string DataProperty(const std::u16string& entry) {
  for (const char16_t* own : {u"MakeParentPath", u"MakeRelativePath", u"SetPropertyIndirect", u"VerifySignature"})
    if (entry == u"_" + std::u16string(own) + u"@4") return own;
  return u"CustomActionData";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned CallExports(win::MSIHANDLE session) {
  const std::u16string library = Property(session, u"MSIDOWNLOAD2");
  const win::HMODULE module = win::LoadLibraryW(library.c_str());
  if (!module) return 1603;
  using Export = unsigned (*)(win::MSIHANDLE);
  std::u16string results;
  std::vector<std::thread> threads;
  std::vector<unsigned> thread_codes;
  thread_codes.reserve(64);
  for (const std::u16string& call : SplitOn(Property(session, u"ExportCalls"), u"^^")) {
    if (call.starts_with(u"&")) {
      const std::size_t colon = call.find(u':');
      const std::size_t hash = call.find(u'#');  // a thread call takes the data in force
      const int delay = std::stoi(common::ToUtf8(call.substr(1, colon - 1)));
      const auto function = reinterpret_cast<Export>(
          win::GetProcAddress(module, common::ToUtf8(call.substr(colon + 1, hash - colon - 1)).c_str()));
      if (!function || thread_codes.size() == thread_codes.capacity()) continue;
      unsigned& code = thread_codes.emplace_back(0xFFFFFFFFu);
      threads.emplace_back([function, session, delay, &code] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        code = function(session);
      });
      continue;
    }
    const std::size_t hash = call.find(u'#');
    const std::u16string entry = call.substr(0, hash);
    if (hash != std::u16string::npos)
      win::MsiSetPropertyW(session, DataProperty(entry).c_str(), call.substr(hash + 1).c_str());
    const auto function = reinterpret_cast<Export>(win::GetProcAddress(module, common::ToUtf8(entry).c_str()));
    const unsigned code = function ? function(session) : 0xFFFFFFFFu;
    if (!results.empty()) results += u",";
    results += function ? common::ToDecimal(code) : u"missing";
  }
  for (std::size_t i = 0; i < threads.size(); ++i) {
    threads[i].join();
    results += u",&" + common::ToDecimal(thread_codes[i]);
  }
  win::FreeLibrary(module);
  win::MsiSetPropertyW(session, u"EXPORT_RESULTS", results.c_str());
  return 0;
}
