#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{

// One key opened read-only. Destroying it closes it; Close() may be called earlier.
class RegistryKey
{
  public:
    virtual ~RegistryKey() = default;

    virtual void Close() = 0;
    // Number of values; nullopt when the key's information cannot be read.
    virtual std::optional<int> ValueCount() const = 0;
    // Names in the order the registry lists them.
    virtual std::vector<std::string> ValueNames() const = 0;
    virtual std::vector<std::string> SubkeyNames() const = 0;
    virtual bool HasSubkeys() const = 0;
    // The data of a text value as stored (may hold a trailing NUL); a missing value gives an empty
    // text; a value that is not text throws Exception.
    virtual std::string ReadString(const std::string& name) const = 0;
    // A 32-bit number value; nullopt when it is missing or not such a number.
    virtual std::optional<std::uint32_t> ReadDword(const std::string& name) const = 0;
};

// The registry as the port list reads it: keys below the local-machine root, read access only.
class RegistryReader
{
  public:
    virtual ~RegistryReader() = default;

    // path like "HARDWARE\\DEVICEMAP\\SERIALCOMM"; an absolute path may begin with "\\", a trailing
    // "\\" is allowed. nullptr when the key cannot be opened.
    virtual std::unique_ptr<RegistryKey> OpenKeyReadOnly(const std::string& path) = 0;
};

} // namespace quarzel
