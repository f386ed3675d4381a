// The benchmark's product: a wixl package of many files in one embedded
// cabinet, generated at bench time.
#pragma once

#include <cstddef>
#include <string>

namespace bench_install {

struct ProductShape {
  std::size_t files = 1000;
  std::size_t total_bytes = 100u << 20;
};

/// Writes the source files and a .wxs under `folder`, runs wixl, and returns
/// the package path; empty (with a message on stderr) on failure.
std::string GenerateProduct(const std::string& folder, const ProductShape& shape);

}  // namespace bench_install
