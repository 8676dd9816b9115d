/*
 * Keeps a registry as a tree of nodes and serves it through the RegistryKey interface. The setters
 * walk a backslash-separated path from the root, create whatever is absent, and add or overwrite a
 * value in the node they reach; lookups walk the same way but create nothing. An opened key is a
 * view into the tree, not a snapshot: later changes show through it, and the reader must outlive
 * it.
 */
#include "tests/support/memory_registry_reader.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"

#include <algorithm>
#include <cctype>

namespace quarzel
{

// Children are held by pointer so that a node keeps its address when its parent's vector grows;
// open keys hold such addresses.
struct MemoryRegistryReader::Node
{
    struct Value
    {
        std::string Name;
        std::string Data;
        // False makes ReadString throw for this value.
        bool Text = true;
        // Filled by SetDword alone, so ReadDword finds nothing in a text or binary value.
        std::optional<std::uint32_t> Dword;
    };
    std::string Name;
    std::vector<std::unique_ptr<Node>> Children;
    std::vector<Value> Values;
    // Affects ValueCount alone; names and values can still be read.
    bool InfoUnreadable = false;
};

namespace
{

bool SameName(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal takes its length from a and would run past a
    // shorter b. The casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : path)
    {
        if (c == '\\')
        {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

// Borrows its node. After Close the pointer is null and each query gives an empty answer instead
// of failing.
class MemoryKey : public RegistryKey
{
  public:
    explicit MemoryKey(const MemoryRegistryReader::Node* node) : m_node(node) {}

    void Close() override { m_node = nullptr; }

    std::optional<int> ValueCount() const override
    {
        // An unreadable count is nullopt, distinct from the 0 of a key without values.
        if (!m_node || m_node->InfoUnreadable)
            return std::nullopt;
        return static_cast<int>(m_node->Values.size());
    }

    std::vector<std::string> ValueNames() const override
    {
        std::vector<std::string> names;
        if (m_node)
            for (const auto& v : m_node->Values)
                names.push_back(v.Name);
        return names;
    }

    std::vector<std::string> SubkeyNames() const override
    {
        std::vector<std::string> names;
        if (m_node)
            for (const auto& child : m_node->Children)
                names.push_back(child->Name);
        return names;
    }

    bool HasSubkeys() const override { return m_node && !m_node->Children.empty(); }

    // An absent value and a closed key both give an empty string, the same as a value whose text
    // is empty.
    std::string ReadString(const std::string& name) const override
    {
        if (!m_node)
            return {};
        for (const auto& v : m_node->Values)
        {
            if (!SameName(v.Name, name))
                continue;
            if (!v.Text)
                throw Exception(Format(msg::rserrregistrytype, {name}));
            return v.Data;
        }
        return {};
    }

    // Unlike ReadString, a value of another type is no error here: it gives nullopt, as an absent
    // one does.
    std::optional<std::uint32_t> ReadDword(const std::string& name) const override
    {
        if (m_node)
            for (const auto& v : m_node->Values)
                if (SameName(v.Name, name))
                    return v.Dword;
        return std::nullopt;
    }

  private:
    const MemoryRegistryReader::Node* m_node;
};

} // namespace

MemoryRegistryReader::MemoryRegistryReader() : m_root(std::make_unique<Node>()) {}

MemoryRegistryReader::~MemoryRegistryReader() = default;

MemoryRegistryReader::Node* MemoryRegistryReader::Find(const std::string& path) const
{
    Node* node = m_root.get();
    for (const auto& part : SplitPath(path))
    {
        auto it =
            std::find_if(node->Children.begin(), node->Children.end(),
                         [&](const std::unique_ptr<Node>& child) { return SameName(child->Name, part); });
        if (it == node->Children.end())
            return nullptr;
        node = it->get();
    }
    return node;
}

// Walks like Find but adds each absent part: with only A present, A\B enters A and appends B. A
// key that exists keeps the spelling it was first given.
MemoryRegistryReader::Node* MemoryRegistryReader::Create(const std::string& path)
{
    Node* node = m_root.get();
    for (const auto& part : SplitPath(path))
    {
        auto it =
            std::find_if(node->Children.begin(), node->Children.end(),
                         [&](const std::unique_ptr<Node>& child) { return SameName(child->Name, part); });
        if (it == node->Children.end())
        {
            node->Children.push_back(std::make_unique<Node>());
            node->Children.back()->Name = part;
            node = node->Children.back().get();
        }
        else
        {
            node = it->get();
        }
    }
    return node;
}

void MemoryRegistryReader::AddKey(const std::string& path)
{
    Create(path);
}

// Overwriting keeps the value's place in the list and its first spelling. Data, Text and Dword are
// replaced together, so a number set earlier does not survive a later SetString.
static void PutValue(MemoryRegistryReader::Node* node, const std::string& name, const std::string& data,
                     bool text, std::optional<std::uint32_t> dword = std::nullopt)
{
    for (auto& v : node->Values)
    {
        if (SameName(v.Name, name))
        {
            v.Data = data;
            v.Text = text;
            v.Dword = dword;
            return;
        }
    }
    node->Values.push_back({name, data, text, dword});
}

void MemoryRegistryReader::SetString(const std::string& keyPath, const std::string& name,
                                     const std::string& data)
{
    PutValue(Create(keyPath), name, data, true);
}

void MemoryRegistryReader::SetBinary(const std::string& keyPath, const std::string& name,
                                     const std::string& data)
{
    PutValue(Create(keyPath), name, data, false);
}

void MemoryRegistryReader::SetDword(const std::string& keyPath, const std::string& name, std::uint32_t data)
{
    std::string bytes;
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((data >> shift) & 0xFF);
    PutValue(Create(keyPath), name, bytes, false, data);
}

void MemoryRegistryReader::SetInfoUnreadable(const std::string& keyPath)
{
    // Creates the key when it is absent, so the order of setup calls is free.
    Create(keyPath)->InfoUnreadable = true;
}

bool MemoryRegistryReader::HasKey(const std::string& path) const
{
    return Find(path) != nullptr;
}

std::unique_ptr<RegistryKey> MemoryRegistryReader::OpenKeyReadOnly(const std::string& path)
{
    // An absent key gives null, not an exception; an empty path opens the root.
    const Node* node = Find(path);
    if (!node)
        return nullptr;
    return std::make_unique<MemoryKey>(node);
}

} // namespace quarzel
