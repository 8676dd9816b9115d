#pragma once

#include <optional>
#include <string>

namespace quarzel
{

// Reads entries of the string table of a program's VERSIONINFO resource (Windows).
class Win32VersionResource
{
  public:
    // filePath: the program or library to read; empty: the running program.
    explicit Win32VersionResource(const std::string& filePath = {});

    // True when the file has a version resource with a string table.
    bool Loaded() const { return !m_data.empty(); }
    // An entry such as "ProductName", "ProductVersion" or "FileVersion" (UTF-8); nullopt when the
    // resource or the entry is missing.
    std::optional<std::string> Entry(const std::string& name) const;

  private:
    std::string m_data;       // the whole resource as GetFileVersionInfo returns it
    std::wstring m_tablePath; // "\StringFileInfo\<language><code page>\" of the first translation
};

} // namespace quarzel
