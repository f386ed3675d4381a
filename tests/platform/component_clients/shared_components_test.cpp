// A component that several products install (the same ComponentId) stays
// on the machine while any of them still has it, and goes with the last.
#include <gtest/gtest.h>

#include "client_products.h"
#include "common/text.h"
#include "registry/products.h"
#include "support/test_support.h"

namespace {

using clients_test::ClientSpec;
using clients_test::Machine;
using Names = std::set<std::string>;

constexpr char16_t kSharedKey[] = u"Software\\Tessaly Tests\\Shared";

// One step on the machine and what it leaves.
struct Step {
  const char* what;  // "install A", "remove B", "repair A", "upgrade A", "drop A" (its feature SharedPart)
  Names products;    // the ProductNames listed afterwards
  bool shared;       // shared.txt and its value
};

// Runs `steps` with clients A and B (B's Shared with `b_shared_id`), and
// checks after each what is installed and listed, and that nothing was
// written outside the machine.
void Play(const std::vector<Step>& steps, const ClientSpec& a_spec, const ClientSpec& b_spec) {
  Machine machine;
  const std::string a = machine.Build(a_spec);
  const std::string b = machine.Build(b_spec);
  ClientSpec a2_spec = a_spec;
  a2_spec.version = "2.0.0";
  const std::string a2 = machine.Build(a2_spec);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string verb = std::string(step.what).substr(0, std::string(step.what).find(' '));
    const std::string name = std::string(step.what).substr(verb.size() + 1);
    const std::string& package = name == "A" ? a : b;
    unsigned result = 0;
    if (verb == "install") result = machine.Install(package);
    if (verb == "remove") result = machine.Remove(name);
    if (verb == "repair") result = machine.Install(package, "REINSTALL=ALL REINSTALLMODE=vomus");
    if (verb == "upgrade") result = machine.Install(a2);
    if (verb == "drop") result = machine.Install(package, "REMOVE=SharedPart");
    ASSERT_EQ(result, 0u) << machine.Log();
    EXPECT_EQ(machine.ListedProducts(), step.products);
    EXPECT_EQ(test_support::FileExists(machine.SharedFile()), step.shared);
    EXPECT_EQ(clients_test::MachineValue(kSharedKey, u"Users"), step.shared);
    for (const std::string client : {"A", "B"}) {
      const bool listed = step.products.count("Client " + client) > 0;
      EXPECT_EQ(test_support::FileExists(machine.InstallDir(client) + "/own.txt"), listed) << client;
      EXPECT_EQ(clients_test::MachineValue(common::FromUtf8("Software\\Tessaly Tests\\Client " + client), u"Own"),
                listed)
          << client;
    }
  }
  EXPECT_EQ(machine.Outside(), std::vector<std::string>{});
}

ClientSpec Client(const std::string& name, const std::string& shared_id = ClientSpec{}.shared_id,
                  bool permanent = false) {
  ClientSpec spec;
  spec.name = name;
  spec.shared_id = shared_id;
  spec.shared_permanent = permanent;
  return spec;
}

const std::vector<Step> kFirstGoesFirst = {
    {"install A", {"Client A"}, true},
    {"install B", {"Client A", "Client B"}, true},
    {"remove A", {"Client B"}, true},
    {"remove B", {}, false},
};

TEST(SharedComponents, StayUntilTheLastClientGoesWhateverTheOrder) {
  Play(kFirstGoesFirst, Client("A"), Client("B"));
  Play({{"install A", {"Client A"}, true},
        {"install B", {"Client A", "Client B"}, true},
        {"remove B", {"Client A"}, true},
        {"remove A", {}, false}},
       Client("A"), Client("B"));
}

// Ids that differ only in case or braces name one component.
TEST(SharedComponents, OneComponentWhateverTheCaseOrBracesOfItsId) {
  for (const char* id : {"{7b1d5e3a-0c2f-4b6e-9a1d-3e5f7a9c2b41}", "7B1D5E3A-0C2F-4B6E-9A1D-3E5F7A9C2B41",
                         "7b1d5e3a-0c2f-4b6e-9a1d-3e5f7a9c2b41"}) {
    SCOPED_TRACE(id);
    Play(kFirstGoesFirst, Client("A"), Client("B", id));
  }
}

TEST(SharedComponents, RepairAndUpgradeOfOneClientLeaveTheOtherWhole) {
  Play({{"install A", {"Client A"}, true},
        {"install B", {"Client A", "Client B"}, true},
        {"repair A", {"Client A", "Client B"}, true},
        {"upgrade A", {"Client A", "Client B"}, true},
        {"remove A", {"Client B"}, true},
        {"remove B", {}, false}},
       Client("A"), Client("B"));
}

// A client that drops the feature of the shared component no longer holds
// it: the other client's removal then takes it.
TEST(SharedComponents, AClientThatDropsTheComponentNoLongerHoldsIt) {
  Play({{"install A", {"Client A"}, true},
        {"install B", {"Client A", "Client B"}, true},
        {"drop A", {"Client A", "Client B"}, true},
        {"remove B", {"Client A"}, false},
        {"remove A", {}, false}},
       Client("A"), Client("B"));
}

// A component one client marks permanent stays for good, even after a
// client that does not mark it goes last.
TEST(SharedComponents, PermanentInOneClientStaysAfterEveryClient) {
  for (const bool a_goes_first : {true, false}) {
    SCOPED_TRACE(a_goes_first ? "A first" : "B first");
    Play({{"install A", {"Client A"}, true},
          {"install B", {"Client A", "Client B"}, true},
          {a_goes_first ? "remove A" : "remove B", {a_goes_first ? "Client B" : "Client A"}, true},
          {a_goes_first ? "remove B" : "remove A", {}, true}},
         Client("A", ClientSpec{}.shared_id, true), Client("B"));
  }
}

// A registration written before components were recorded: its product is
// taken to hold every component of its cached package.
TEST(SharedComponents, ARegistrationWithoutComponentRecordsStillHoldsThem) {
  Machine machine;
  const std::string a = machine.Build(Client("A"));
  const std::string b = machine.Build(Client("B"));
  ASSERT_EQ(machine.Install(a), 0u);
  ASSERT_EQ(machine.Install(b), 0u);
  std::vector<winhost::registry::Product> products;
  ASSERT_EQ(winhost::registry::ReadProducts(&products), 0u);
  for (const auto& product : products) {
    if (product.Property(winhost::registry::product_property::kProductName) != u"Client B") continue;
    ASSERT_EQ(winhost::registry::UpdateProduct(product.product_code, product.user, [](winhost::registry::Product& p) {
      p.components.clear();
      return 0u;
    }), 0u);
  }
  ASSERT_EQ(machine.Remove("A"), 0u) << machine.Log();
  EXPECT_TRUE(test_support::FileExists(machine.SharedFile()));
  EXPECT_FALSE(test_support::FileExists(machine.InstallDir("A") + "/own.txt"));
  EXPECT_EQ(machine.ListedProducts(), Names{"Client B"});
}

}  // namespace
