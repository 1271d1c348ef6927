#pragma once
// A fresh device root for one test (fresh_root.h: CAMD_ROOT points at it and
// the host stand-in programs come first on PATH while it lives).
#include <gtest/gtest.h>

#include "fresh_root.h"

namespace camd::test {

using TempRoot = host::FreshRoot;

// A test fixture that gives every case its own device root.
class RootTest : public ::testing::Test {
 protected:
  TempRoot root;
};

}  // namespace camd::test
