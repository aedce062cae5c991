/*
 * Checks that a FileType adds itself to a process-wide registry the first time it is converted to
 * its name, and does so only once while its values stay the same. A change to any value withdraws
 * the registration, and the next conversion registers the new values. Destroying a registered type
 * withdraws it, while a type never converted withdraws nothing. The registry log is shared by the
 * whole process, so counts are compared with those taken before each test.
 */
#include "framework/file_type.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Counts how often an entry, "+name" for a registration or "-name" for a withdrawal, appears in
// the log.
size_t CountLog(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

TEST(FileType, RegistersOnceOnConversionAndWithdrawsOnChangeAndDestruction) {
  const std::string name = "test/registers-once";
  // The log outlives each test, so only the growth from these counts is checked.
  const size_t registered_before = CountLog(fw::FileTypeRegistryLog(), "+" + name);
  const size_t withdrawn_before = CountLog(fw::FileTypeRegistryLog(), "-" + name);
  {
    auto type = std::make_shared<fw::FileType>();
    type->SetName(name);
    type->SetExtensions(".a;.b");
    type->SetMacType("TYPE");
    type->SetMacCreator("crea");
    EXPECT_FALSE(type->IsRegistered());

    EXPECT_EQ(type->Operator_Convert(), name);
    // The second conversion finds the type registered already, so the log gains a single "+"
    // entry.
    EXPECT_EQ(type->Operator_Convert(), name);
    const auto registered = fw::RegisteredFileTypes();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), fw::FileTypeRegistration{name, "crea", "TYPE", ".a;.b"}),
              1);
    EXPECT_EQ(CountLog(fw::FileTypeRegistryLog(), "+" + name), registered_before + 1);

    // A change withdraws the registration; the next conversion registers the
    // new values.
    type->SetMacType("NEWT");
    EXPECT_FALSE(type->IsRegistered());
    EXPECT_EQ(CountLog(fw::FileTypeRegistryLog(), "-" + name), withdrawn_before + 1);
    type->Operator_Convert();
  }
  // Leaving the scope destroyed the type, which withdrew its second registration: two
  // registrations and two withdrawals in all.
  EXPECT_EQ(CountLog(fw::FileTypeRegistryLog(), "+" + name), registered_before + 2);
  EXPECT_EQ(CountLog(fw::FileTypeRegistryLog(), "-" + name), withdrawn_before + 2);
  for (const auto& entry : fw::RegisteredFileTypes()) EXPECT_NE(entry.name, name);
}

TEST(FileType, AnUnregisteredTypeWithdrawsNothing) {
  const std::string name = "test/never-registered";
  {
    fw::FileType type;
    type.SetName(name);
    type.SetName(name + "2");
  }
  // The type was never converted, so neither renaming it nor destroying it withdraws anything
  // under either name.
  EXPECT_EQ(CountLog(fw::FileTypeRegistryLog(), "-" + name), 0u);
  EXPECT_EQ(CountLog(fw::FileTypeRegistryLog(), "-" + name + "2"), 0u);
}

}  // namespace
