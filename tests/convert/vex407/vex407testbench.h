#pragma once

// What the converter tests share: a temp folder, a recording prompter, fixed output settings
// (TAB-separated text, decimal point) and helpers to convert bytes and read the sheets back.

#include "convert/converterbench.h"

namespace vex407fixture {

using TestBench = vexhaul::test::ConverterBench;

} // namespace vex407fixture
