#pragma once

#include "platform/registry_reader.h"

#include <memory>
#include <string>

namespace quarzel
{

// The Windows registry below HKEY_LOCAL_MACHINE, opened with read access only. Names and text
// pass as UTF-8 (the wide registry functions, so device names outside the ANSI code page survive).
class Win32RegistryReader final : public RegistryReader
{
  public:
    std::unique_ptr<RegistryKey> OpenKeyReadOnly(const std::string& path) override;

    // The sub-key path RegOpenKeyEx is given: a leading "\" (absolute path) and a trailing "\" are
    // dropped.
    static std::string SubKeyPath(const std::string& path);
};

} // namespace quarzel
