// Sources for the benchmark product: half of the files compress well (text),
// half do not (random bytes), as in a typical program folder.
#include "product_generator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace bench_install {
namespace {

// Files are grouped this many to a component, each component in its own directory: 1,000 files
// make components C0 to C19 in part0 to part19.
constexpr std::size_t kFilesPerComponent = 50;

// Even indices get text that compresses well; odd ones get one byte per random() call, cut to a
// char. The text loop may overshoot `size` by part of a line, so resize trims it to the exact
// length.
std::string FileContents(std::size_t index, std::size_t size, std::mt19937& random) {
  std::string data;
  data.reserve(size);
  if (index % 2 == 0) {
    while (data.size() < size) data += "entry " + std::to_string(random() % 100000) + " of the product's data\n";
    data.resize(size);
  } else {
    while (data.size() < size) data += static_cast<char>(random());
  }
  return data;
}

// Truncates any earlier file of the same path; no write error is reported.
void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// A new Directory and Component open at every 50th file. Each one closes the previous pair first,
// except at i = 0. For example, i = 50 closes C0 and opens D1, part1, C1. The last pair is closed
// after the loop. `refs` collects one ComponentRef per component for the single feature.
std::string Wxs(const ProductShape& shape) {
  std::string components, refs;
  for (std::size_t i = 0; i < shape.files; ++i) {
    const std::size_t component = i / kFilesPerComponent;
    if (i % kFilesPerComponent == 0) {
      if (i) components += "</Component></Directory>\n";
      components += "<Directory Id='D" + std::to_string(component) + "' Name='part" + std::to_string(component) +
                    "'><Component Id='C" + std::to_string(component) + "' Guid='*'>\n";
      refs += "<ComponentRef Id='C" + std::to_string(component) + "'/>";
    }
    components += "<File Id='F" + std::to_string(i) + "' Name='file" + std::to_string(i) + ".dat' Source='src/" +
                  std::to_string(i) + "'/>\n";
  }
  components += "</Component></Directory>\n";
  return R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id='*' Name='Bench Product' Language='1033' Version='1.0.0' Manufacturer='Tessaly Bench'
          UpgradeCode='0B1E2C3D-4E5F-4061-8273-94A5B6C7D8E9'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>
  <Media Id='1' Cabinet='bench.cab' EmbedCab='yes'/>
  <Directory Id='TARGETDIR' Name='SourceDir'><Directory Id='ProgramFilesFolder'>
   <Directory Id='INSTALLDIR' Name='Bench Product'>
)" + components + R"(   </Directory></Directory></Directory>
  <Feature Id='Main' Level='1'>)" + refs + R"(</Feature>
 </Product>
</Wix>
)";
}

}  // namespace

std::string GenerateProduct(const std::string& folder, const ProductShape& shape) {
  std::filesystem::create_directories(folder + "/src");
  // A fixed seed, so every run generates the same bytes.
  std::mt19937 random(2026);
  // Integer division drops the remainder: the default 100 MiB over 1,000 files gives 104,857 bytes
  // each, 600 bytes short of the total.
  const std::size_t each = shape.total_bytes / shape.files;
  for (std::size_t i = 0; i < shape.files; ++i)
    WriteFile(folder + "/src/" + std::to_string(i), FileContents(i, each, random));
  WriteFile(folder + "/product.wxs", Wxs(shape));
  // wixl runs inside `folder`, so each Source='src/N' resolves there. The single quotes keep a
  // folder name with spaces together.
  const std::string command = "cd '" + folder + "' && wixl -o product.msi product.wxs";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "wixl failed: %s\n", command.c_str());
    return {};
  }
  // The sources are no longer needed once wixl has embedded them in the package's cabinet.
  std::filesystem::remove_all(folder + "/src");
  return folder + "/product.msi";
}

}  // namespace bench_install
