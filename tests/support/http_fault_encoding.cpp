// Bodies that a server compresses on its own accord, as web servers do for
// "Content-Encoding: gzip" or "deflate".
#include <zlib.h>

#include "tests/support/http_fault_internal.h"

namespace test_support {

std::string EncodeBody(const std::string& bytes, const std::string& encoding) {
  z_stream stream{};
  // gzip wraps the deflate data in a gzip header (window bits + 16); HTTP's
  // "deflate" is the zlib format.
  const int window_bits = encoding == "gzip" ? 15 + 16 : 15;
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return bytes;
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END ? out : bytes;
}

}  // namespace test_support
