// DetectSubject: the compound-file signature, or a DOS header whose
// e_lfanew leads to the PE signature.
#include "trust/subject_kind.h"

#include <cstring>

namespace winhost::trust {

namespace {

// The fixed opening bytes of a compound file, compared with the file's first eight bytes.
constexpr std::uint8_t kCompoundFileMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint64_t kNewHeaderPointer = 0x3C;

// Reads the little-endian 32-bit offset at 0x3C and checks that the four bytes there are "PE"
// followed by two zero bytes; a file too short for either read fails.
bool IsPortableExecutable(const FileSource& file) {
  std::uint8_t pointer[4];
  if (!file.ReadAt(kNewHeaderPointer, pointer, sizeof pointer)) return false;
  const std::uint32_t new_header = pointer[0] | pointer[1] << 8 | pointer[2] << 16 | std::uint32_t{pointer[3]} << 24;
  char signature[4];
  return file.ReadAt(new_header, signature, sizeof signature) && std::memcmp(signature, "PE\0\0", 4) == 0;
}

}  // namespace

SubjectKind DetectSubject(const FileSource& file) {
  std::uint8_t head[8];
  // Files shorter than eight bytes are kUnknown.
  if (!file.ReadAt(0, head, sizeof head)) return SubjectKind::kUnknown;
  if (std::memcmp(head, kCompoundFileMagic, sizeof head) == 0) return SubjectKind::kInstallerPackage;
  // "MZ" alone is not enough: the header it points to must also hold the PE signature.
  if (head[0] == 'M' && head[1] == 'Z' && IsPortableExecutable(file)) return SubjectKind::kPortableExecutable;
  return SubjectKind::kUnknown;
}

}  // namespace winhost::trust
