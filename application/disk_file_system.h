/*
 * Declares the FileSystem that works on the real disk. It holds no state, so each call looks
 * afresh, and an answer from Exists or IsFile can be outdated by the time the file is opened.
 */
#pragma once

#include "application/file_system.h"

namespace quarzel
{

// The machine's own files.
class DiskFileSystem : public FileSystem
{
  public:
    bool Exists(const std::string& path) const override;
    bool IsFile(const std::string& path) const override;
    void CreateFolderFor(const std::string& fileName) override;
    SettingsLocation SettingsPlace(const std::string& executablePath) const override;
    std::optional<std::string> ReadBytes(const std::string& path) const override;
    SettingsFile ReadSettings(const std::string& fileName) const override;
    void WriteSettings(const std::string& fileName, const SettingsFile& values) override;
};

} // namespace quarzel
