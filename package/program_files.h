#pragma once

#include <string>
#include <vector>

namespace quarzel
{

// The name of the Windows program in its folder; a folder without it is no program folder.
inline constexpr const char* WindowsProgramName = "quarzel.exe";

// The files of the program's folder (folderUtf8) that a package ships, as paths below it with '/'
// between folders, sorted: every regular file but what a device maker's work leaves there: settings
// (*.ini), firmware (*.hex), update logs (*_UpdateLog.txt, *.log) and their lock files (*.lock),
// earlier packages (*.zip) and files left by an interrupted save (*.tmp<digits>...).
std::vector<std::string> ProgramFiles(const std::string& folderUtf8);

// Whether ProgramFiles leaves a file of this name out.
bool IsMakersFile(const std::string& fileNameUtf8);

} // namespace quarzel
