// `winhost products [--details]`: one JSON object per line for every
// installed product; with --details the object also says what the product
// consists of: its user, features and components.
#include <cstdio>
#include <string>

#include "registry/products.h"
#include "tools/subcommand.h"
#include "ui/script.h"
#include "win/errors.h"

namespace {

namespace prop = winhost::registry::product_property;

// ,"RegOwner":...,"RegCompany":...,"Features":[{"Feature":...,"State":3}],
// "Components":[{"Component":...,"ComponentId":...,"KeyPath":...}]
std::string Details(const winhost::registry::Product& product) {
  using winhost::ui::JsonString;
  // Every piece starts with a comma, because Line appends this text after Sources inside the same
  // JSON object.
  std::string text = ",\"RegOwner\":" + JsonString(product.Property(prop::kRegOwner)) +
                     ",\"RegCompany\":" + JsonString(product.Property(prop::kRegCompany)) + ",\"Features\":[";
  // A comma goes before every feature except the first, and a feature's state is printed as a bare
  // number.
  for (std::size_t i = 0; i < product.features.size(); ++i)
    text += std::string(i ? "," : "") + "{\"Feature\":" + JsonString(product.features[i].name) +
            ",\"State\":" + std::to_string(product.features[i].state) + "}";
  text += "],\"Components\":[";
  // A component's id is written as "Component" and its guid as "ComponentId".
  for (std::size_t i = 0; i < product.components.size(); ++i) {
    const auto& component = product.components[i];
    text += std::string(i ? "," : "") + "{\"Component\":" + JsonString(component.id) +
            ",\"ComponentId\":" + JsonString(component.guid) + ",\"KeyPath\":" + JsonString(component.key_path) + "}";
  }
  return text + "]";
}

std::string Line(const winhost::registry::Product& product, bool details) {
  using winhost::ui::JsonString;
  // The order of this table is the order of the fields in each JSON line; a missing property is
  // printed as whatever Property returns for it.
  struct Key {
    const char* name;
    std::u16string value;
  } const keys[] = {
      {"ProductCode", product.product_code},
      {"PackageCode", product.Property(prop::kPackageCode)},
      {"Version", product.Property(prop::kVersionString)},
      {"ProductName", product.Property(prop::kProductName)},
      {"InstallLocation", product.Property(prop::kInstallLocation)},
      {"InstallSource", product.Property(prop::kInstallSource)},
      {"PackageName", product.Property(prop::kPackageName)},
      {"AssignmentType", product.Property(prop::kAssignmentType)},
      {"LocalPackage", product.Property(prop::kLocalPackage)},
  };
  std::string line = "{";
  // line.size() > 1 means something already follows the "{", so only the first key goes without a
  // comma.
  for (const Key& key : keys) line += std::string(line.size() > 1 ? "," : "") + "\"" + key.name + "\":" + JsonString(key.value);
  line += ",\"Sources\":[";
  for (std::size_t i = 0; i < product.sources.size(); ++i) line += (i ? "," : "") + JsonString(product.sources[i]);
  // This closes the Sources array, adds the details when they were asked for, then closes the
  // object.
  return line + "]" + (details ? Details(product) : "") + "}";
}

int RunProducts(int argc, char** argv) {
  // --details counts only as the single, exact argument; anything else besides nothing is a usage
  // error.
  const bool details = argc == 2 && std::string(argv[1]) == "--details";
  if (argc != 1 && !details) {
    std::fprintf(stderr, "usage: winhost products [--details]\n");
    return 2;
  }
  std::vector<winhost::registry::Product> products;
  // The products that were read are printed even when the result is a failure.
  const win::UINT result = winhost::registry::ReadProducts(&products);
  for (const auto& product : products) std::printf("%s\n", Line(product, details).c_str());
  // A corrupt registry has been reported and set aside: say so in the exit code.
  return result == win::ERROR_SUCCESS ? 0 : 1;
}

constexpr char kHelp[] =
    "Lists the products installed on this machine, one JSON object a line, with\n"
    "ProductCode, PackageCode, Version, ProductName, InstallLocation,\n"
    "InstallSource, PackageName, AssignmentType, LocalPackage (the cached\n"
    "package) and Sources.\n"
    "\n"
    "options:\n"
    "  --details         also RegOwner, RegCompany, the Features with their states\n"
    "                    and the Components with their key paths\n"
    "\n"
    "exit status:\n"
    "  0  the list is complete\n"
    "  1  a damaged product registration was found, reported and set aside\n"
    "  2  the command line is wrong\n";

const winhost_tool::Registration kProducts{
    {"products", "winhost products [--details]", "list the installed products", kHelp, &RunProducts}};

}  // namespace
