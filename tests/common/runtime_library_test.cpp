/*
 * Checks RuntimeLibrary against the system math library: bind fills a function pointer by symbol
 * name or leaves it null, complete() succeeds while every bind found its symbol, else lists each
 * missing name, and open reports a library it cannot load.
 */
#include "common/runtime_library.hpp"

#include <gtest/gtest.h>

using vellora::RuntimeLibrary;

TEST(RuntimeLibrary, BindsFunctionsAndNamesWhatIsMissing) {
  auto libm = RuntimeLibrary::open("libm.so.6");
  ASSERT_TRUE(libm) << libm.error();
  double (*cosine)(double) = nullptr;
  libm->bind(cosine, "cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_TRUE(libm->complete());

  void (*absent)() = nullptr;
  void (*also_absent)() = nullptr;
  libm->bind(absent, "no_such_function_here");
  libm->bind(also_absent, "nor_this_one");
  EXPECT_EQ(absent, nullptr);
  auto complete = libm->complete();
  ASSERT_FALSE(complete);
  EXPECT_EQ(complete.error(), "libm.so.6 lacks no_such_function_here, nor_this_one");
}

TEST(RuntimeLibrary, MissingLibraryIsAnError) {
  auto missing = RuntimeLibrary::open("libvellora-does-not-exist.so.1");
  ASSERT_FALSE(missing);
  // rfind at position 0 is a prefix test; the loader's own text after the colon varies.
  EXPECT_EQ(missing.error().rfind("cannot open libvellora-does-not-exist.so.1: ", 0), 0u) << missing.error();
}
