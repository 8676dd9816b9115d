#pragma once

#include <string>

namespace quarzel
{

// The root of the kernel's device tree: $QUARZEL_SYSFS_ROOT when set (tests point it at a tree of
// their own), else "/sys".
std::string SysfsRoot();

} // namespace quarzel
