// Loading libvirt's client library: once, silenced, and a clear error when
// the library is missing or is not libvirt.
#include <gtest/gtest.h>
#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <string>

#include "libvirt/libvirt_api.h"

namespace {

TEST(LibvirtLoader, MissingOrBrokenLibraryIsAClearError) {
  auto missing = skarnwell::openLibvirtApi("libskarnwell-absent.so.0");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.starts_with(
      "virError(Code=-1, Domain=-1, Message='cannot load libskarnwell-absent.so.0: "))
      << missing.error().text;

  // A library that loads but is not libvirt.
  auto wrong = skarnwell::openLibvirtApi("libc.so.6");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().text,
            "virError(Code=-1, Domain=-1, Message='cannot load libc.so.6: symbol virInitialize "
            "not found')");
}

TEST(LibvirtLoader, LoadsOnceAndSilencesLibvirt) {
  auto first = skarnwell::loadLibvirt();
  ASSERT_TRUE(first) << first.error().text;
  auto second = skarnwell::loadLibvirt();
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);

  // With the error handler replaced, a failing call prints nothing itself.
  ::testing::internal::CaptureStderr();
  virNetworkPtr none = (*first)->networkLookupByName(nullptr, "x");
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(printed, "");
  virResetLastError();
}

}  // namespace
