/*
 * A test fixture whose SetUp creates the folder that Path() names files in.
 */
#pragma once
// A fresh folder per test, removed afterwards.

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/paths.h"

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = plat::CreateUniqueTempFolder("", "plxtest"); }
  void TearDown() override { plat::DeleteFolder(dir_); }
  // Adds no separator, so dir_ must already end in one.
  std::string Path(const std::string& name) const { return dir_ + name; }

  std::string dir_;
};
