#pragma once

#include "platform/registry_reader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarzel
{

// A registry held in memory: the test double of the Windows port lister.
// Key names compare without regard to case, as the Windows registry does; keys and values are listed
// in the order they were added.
class MemoryRegistryReader : public RegistryReader
{
  public:
    MemoryRegistryReader();
    ~MemoryRegistryReader() override;

    // Creates the key and its parents; path as for OpenKeyReadOnly.
    void AddKey(const std::string& path);
    void SetString(const std::string& keyPath, const std::string& name, const std::string& data);
    // A value whose data is not text (a DWORD, binary data): reading it as text throws.
    void SetBinary(const std::string& keyPath, const std::string& name, const std::string& data);
    void SetDword(const std::string& keyPath, const std::string& name, std::uint32_t data);
    // The key still opens, but its information (value count) cannot be read.
    void SetInfoUnreadable(const std::string& keyPath);
    bool HasKey(const std::string& path) const;

    std::unique_ptr<RegistryKey> OpenKeyReadOnly(const std::string& path) override;

    struct Node;

  private:
    Node* Find(const std::string& path) const;
    Node* Create(const std::string& path);

    std::unique_ptr<Node> m_root;
};

} // namespace quarzel
