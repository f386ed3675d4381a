// Fuzz target: any text formats, for the log and for display, without fault.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/format.h"
#include "msi/record.h"

namespace {

class Session : public winhost::engine::FormatContext {
 public:
  std::u16string Property(std::u16string_view name) const override { return u"[" + std::u16string(name) + u"]"; }
  std::u16string Environment(std::u16string_view name) const override { return std::u16string(name); }
  std::optional<std::u16string> FilePath(std::u16string_view key) const override { return std::u16string(key); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each pair of input bytes becomes one UTF-16 code unit in the machine's byte order, and an odd
  // last byte is dropped, so 5 bytes give 2 units.
  std::u16string text(size / 2, u'\0');
  // The copy is skipped when fewer than two bytes arrive, since the string then has no units to
  // fill.
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  Session session;
  // Fields 1 and 2 are set so that references such as [1] and [2] in the input resolve. Field 0
  // holds the input itself, so FormatRecord formats it as the record's template.
  winhost::msi::Record record(3);
  record.SetText(1, u"one");
  record.SetInteger(2, 2);
  record.SetText(0, text);
  (void)winhost::engine::FormatText(text, &session, &record, winhost::engine::FormatTarget::Display);
  (void)winhost::engine::FormatText(text, &session, &record, winhost::engine::FormatTarget::Log);
  (void)winhost::engine::FormatRecord(record, &session, winhost::engine::FormatTarget::Log);
  return 0;
}
