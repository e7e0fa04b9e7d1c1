// Test names from the Name field of a table row: letters and digits kept,
// everything else turned into "_".
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct TCaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name = info.param.Name;
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
  }
};
