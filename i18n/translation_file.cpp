/*
 * Turns translation text into a table from full message name to text. ReadTranslationFile loads
 * the file whole and hands it to ParseTranslationText, which works line by line, drops what is no
 * entry, completes the name and has Unescape resolve the text.
 */
#include "i18n/translation_file.h"

#include <fstream>
#include <sstream>

namespace quarzel
{
namespace
{

std::string Unescape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        // A backslash at the very end has no partner and is kept; the test also keeps the s[++i]
        // below in range.
        if (s[i] != '\\' || i + 1 == s.size())
        {
            out += s[i];
            continue;
        }
        switch (s[++i])
        {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown pair stays as written: "\d" gives backslash and "d".
            out += '\\';
            out += s[i];
        }
    }
    return out;
}

} // namespace

std::unordered_map<std::string, std::string> ParseTranslationText(const std::string& text)
{
    std::unordered_map<std::string, std::string> table;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line))
    {
        // Left in place, a byte order mark would become part of the first name or hide a leading
        // "#".
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        // The file is read in binary mode, so lines ending in CR LF still carry their CR here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        std::string name = line.substr(0, tab);
        if (name.find('.') == std::string::npos)
            name = "i18n." + name;
        // Only the first tab separates, so later ones belong to the text. A name that comes twice
        // keeps its last text.
        table[name] = Unescape(line.substr(tab + 1));
    }
    return table;
}

std::unordered_map<std::string, std::string> ReadTranslationFile(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    return ParseTranslationText(text.str());
}

} // namespace quarzel
