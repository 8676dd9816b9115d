#include "update/settings_file.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "tools/text_conversions.h"
#include "update/atomic_file.h"
#include "update/settings_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace quarzel
{

namespace
{

#ifdef _WIN32
constexpr const char* FileLineEnd = "\r\n";
#else
constexpr const char* FileLineEnd = "\n";
#endif

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

std::optional<std::int32_t> ParseInt(const std::string& raw)
{
    const std::string text = TrimControlChars(raw);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

struct Entry
{
    std::string Section;
    std::string Key;
    std::string Value;
};

class IniText
{
  public:
    explicit IniText(const std::string& text)
    {
        std::string section;
        std::size_t pos = 0;
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            pos = 3;
        while (pos < text.size())
        {
            auto end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string trimmed = TrimControlChars(line);
            if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#')
                continue;
            if (trimmed[0] == '[')
            {
                const auto close = trimmed.find(']');
                if (close != std::string::npos)
                {
                    section = TrimControlChars(trimmed.substr(1, close - 1));
                    continue;
                }
            }
            const auto equals = line.find('=');
            if (equals == std::string::npos || section.empty())
                continue;
            m_entries.push_back({section, TrimControlChars(line.substr(0, equals)), line.substr(equals + 1)});
        }
    }

    // The raw value; nullopt for a missing key or an empty value.
    std::optional<std::string> Find(const char* section, const char* key) const
    {
        for (const auto& e : m_entries)
            if (SameName(e.Section, section) && SameName(e.Key, key))
                return e.Value.empty() ? std::nullopt : std::optional<std::string>(e.Value);
        return std::nullopt;
    }

    void Read(const char* section, const char* key, std::string& target) const
    {
        if (auto v = Find(section, key))
            target = *v;
    }

    void Read(const char* section, const char* key, bool& target) const
    {
        if (auto v = Find(section, key))
            target = (*v)[0] == '1';
    }

    void Read(const char* section, const char* key, std::int32_t& target) const
    {
        if (auto v = Find(section, key))
            if (auto n = ParseInt(*v))
                target = *n;
    }

  private:
    std::vector<Entry> m_entries;
};

class IniWriter
{
  public:
    void Section(const char* name) { m_text += std::string("[") + name + "]" + FileLineEnd; }
    void Put(const char* key, const std::string& value)
    {
        m_text += std::string(key) + "=" + value + FileLineEnd;
    }
    void Put(const char* key, bool value) { Put(key, std::string(value ? "1" : "0")); }
    void Put(const char* key, std::int32_t value) { Put(key, std::to_string(value)); }
    const std::string& Text() const { return m_text; }

  private:
    std::string m_text;
};

} // namespace

SettingsFile ParseSettingsText(const std::string& text)
{
    const IniText ini(text);
    SettingsFile s;
    ini.Read("PaketMode", "Enabled", s.PaketEnabled);
    ini.Read("Quarzel", "ComPort", s.ComPort);
    ini.Read("Advanced", "BaudRate", s.BaudRate);
    ini.Read("Quarzel", "Page", s.Page);
    ini.Read("Advanced", "Enabled", s.AdvancedEnabled);
    ini.Read("Advanced", "ProgramWrite", s.ProgramWrite);
    ini.Read("Advanced", "ProgramVerify", s.ProgramVerify);
    ini.Read("Advanced", "ProgramStart", s.ProgramStart);
    ini.Read("Advanced", "ReloadFile", s.ReloadFile);
    ini.Read("Advanced", "HideMessages", s.HideMessages);
    ini.Read("Advanced", "ShowMemory", s.ShowMemory);
    ini.Read("Advanced", "DetectOneWire", s.DetectOneWire);
    ini.Read("Advanced", "ToggleDTR", s.ToggleDTR);
    ini.Read("Advanced", "InvertCom", s.InvertCom);
    ini.Read("Advanced", "EnableFirmwareKey", s.EnableFirmwareKey);
    ini.Read("Advanced", "SaveLog", s.SaveLog);
    ini.Read("Advanced", "FirmwareKey", s.FirmwareKey);
    ini.Read("Advanced", "FirmwareKeyParseMode", s.FirmwareKeyParseMode);
    ini.Read("Advanced", "FirmwareKeyOnce", s.FirmwareKeyOnce);
    ini.Read("Quarzel", "BootloaderPassword", s.BootloaderPassword);
    ini.Read("Quarzel", "FirmwareFilename", s.FirmwareFilename);
    ini.Read("Advanced", "ConnectTries", s.ConnectTries);
    ini.Read("PaketMode", "MiniGUI", s.MiniGUI);
    ini.Read("PaketMode", "HideAdvancedMode", s.HideAdvancedMode);
    ini.Read("PaketMode", "ModalGUI", s.ModalGUI);
    ini.Read("PaketMode", "LockPassword", s.LockPassword);
    ini.Read("PaketMode", "HidePassword", s.HidePassword);
    ini.Read("PaketMode", "LockFilename", s.LockFilename);
    return s;
}

SettingsFile ReadSettingsFile(const std::string& fileName)
{
    const std::optional<std::string> text = ReadSettingsText(fileName);
    return text ? ParseSettingsText(*text) : SettingsFile{};
}

std::string SettingsFileText(const SettingsFile& s)
{
    IniWriter w;
    w.Section("Quarzel");
    w.Put("ComPort", s.ComPort);
    w.Put("BootloaderPassword", s.BootloaderPassword);
    w.Put("FirmwareFilename", s.FirmwareFilename);
    w.Put("Page", s.Page);
    w.Section("Advanced");
    w.Put("BaudRate", s.BaudRate);
    w.Put("FirmwareKeyParseMode", s.FirmwareKeyParseMode);
    w.Put("ShowMemory", s.ShowMemory);
    w.Put("HideMessages", s.HideMessages);
    w.Put("Enabled", s.AdvancedEnabled);
    w.Put("ProgramWrite", s.ProgramWrite);
    w.Put("ProgramVerify", s.ProgramVerify);
    w.Put("ProgramStart", s.ProgramStart);
    w.Put("ReloadFile", s.ReloadFile);
    w.Put("DetectOneWire", s.DetectOneWire);
    w.Put("ToggleDTR", s.ToggleDTR);
    w.Put("InvertCom", s.InvertCom);
    w.Put("EnableFirmwareKey", s.EnableFirmwareKey);
    w.Put("FirmwareKeyOnce", s.FirmwareKeyOnce);
    w.Put("SaveLog", s.SaveLog);
    w.Put("FirmwareKey", s.FirmwareKey);
    w.Put("ConnectTries", s.ConnectTries > 0 ? s.ConnectTries : DefaultConnectTries);
    w.Section("PaketMode");
    w.Put("Enabled", s.PaketEnabled);
    w.Put("MiniGUI", s.MiniGUI);
    w.Put("ModalGUI", s.ModalGUI);
    w.Put("HideAdvancedMode", s.HideAdvancedMode);
    w.Put("LockFilename", s.LockFilename);
    w.Put("LockPassword", s.LockPassword);
    w.Put("HidePassword", s.HidePassword);
    return w.Text();
}

void WriteSettingsFile(const std::string& fileName, const SettingsFile& values)
{
    WriteFileAtomically(fileName, SettingsFileText(values));
}

std::int32_t ConnectTriesFromText(const std::string& text)
{
    const auto value = ParseInt(text);
    return value && *value > 0 ? *value : DefaultConnectTries;
}

} // namespace quarzel
