// Fuzz target: any text as a condition evaluates or reports an error.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/condition.h"

namespace {

// Every lookup succeeds, so the fuzzer exercises the evaluator's parsing rather than missing
// names. Names whose length divides by 3 read as "600", others as their own text, and only an
// empty feature name is unknown.
class Session : public winhost::engine::ConditionContext {
 public:
  std::u16string Property(std::u16string_view name) const override {
    return name.size() % 3 == 0 ? std::u16string(u"600") : std::u16string(name);
  }
  std::u16string Environment(std::u16string_view name) const override { return std::u16string(name); }
  std::optional<int> ComponentState(std::u16string_view, bool installed) const override { return installed ? 2 : 3; }
  std::optional<int> FeatureState(std::u16string_view name, bool) const override {
    if (name.empty()) return std::nullopt;
    return 3;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An odd last byte is dropped. The rest is copied as UTF-16 units in host byte order.
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  Session session;
  const auto outcome = winhost::engine::EvaluateCondition(text, session);
  // The trap makes the fuzzer record a crash whenever an Error outcome comes without a message.
  if (outcome.result == winhost::engine::ConditionResult::Error && outcome.error.empty()) __builtin_trap();
  return 0;
}
