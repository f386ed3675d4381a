// The installer's condition language: comparisons of strings and integers
// (~ for case-insensitive), the substring and bit operators >< << >>,
// NOT AND OR XOR EQV IMP with their precedence, parentheses, properties,
// environment variables (%NAME) and component and feature states
// ($Component ?Component &Feature !Feature).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace winhost::engine {

/// What a condition can ask about the session.
class ConditionContext {
 public:
  virtual ~ConditionContext() = default;
  /// A property's value, "" when not set.
  virtual std::u16string Property(std::u16string_view name) const = 0;
  /// An environment variable, "" when not set.
  virtual std::u16string Environment(std::u16string_view name) const = 0;
  /// A component's installed (`installed` true) or action state; nullopt
  /// when there is no such component.
  virtual std::optional<int> ComponentState(std::u16string_view name, bool installed) const = 0;
  virtual std::optional<int> FeatureState(std::u16string_view name, bool installed) const = 0;
};

enum class ConditionResult { False, True, Error };

struct ConditionOutcome {
  ConditionResult result = ConditionResult::True;
  std::u16string error;  ///< why the condition does not parse
};

/// Evaluates a condition; an empty or blank condition is true.
ConditionOutcome EvaluateCondition(std::u16string_view text, const ConditionContext& context);

}  // namespace winhost::engine
