// Fixed-size wide buffers for the platform's path and text functions, so that
// texts are cut where the platform's own buffers would cut them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/text.h"
#include "win/types.h"

namespace setup {

/// A zero-terminated buffer of `N` characters holding a copy of a text (cut
/// to N-1 characters).
template <std::size_t N>
class tTextBuffer {
 public:
  static constexpr win::DWORD kSize = N;

  tTextBuffer() { data_[0] = 0; }
  explicit tTextBuffer(std::u16string_view text) { common::CopyTo(data_.data(), N, text); }

  char16_t* data() { return data_.data(); }
  const char16_t* data() const { return data_.data(); }
  std::u16string_view view() const { return common::View(data_.data()); }
  std::u16string str() const { return std::u16string(view()); }

 private:
  std::array<char16_t, N> data_{};
};

/// Paths and installer values.
using PathBuffer = tTextBuffer<win::MAX_PATH>;
/// URLs and source locations.
using UrlBuffer = tTextBuffer<win::INTERNET_MAX_URL_LENGTH>;
/// Resource strings.
using ResourceTextBuffer = tTextBuffer<2048>;

}  // namespace setup
