/*
 * Picks the sysfs root; a variable set to empty counts as unset.
 */
#include "platform/sysfs_root.h"

#include <cstdlib>

namespace quarzel
{

std::string SysfsRoot()
{
    const char* root = std::getenv("QUARZEL_SYSFS_ROOT");
    return root && *root ? std::string(root) : std::string("/sys");
}

} // namespace quarzel
