#pragma once

#include "i18n/exception.h"

namespace quarzel
{

// What made a package impossible before anything was written.
enum class PackageProblem
{
    FirmwareUnusable, // the firmware file is missing, does not load or is named like a program file
    NoProgram,        // the program folder holds no quarzel.exe
    OutputExists,     // the zip exists and may not be replaced
};

// A refused package: the message says why, Problem() which input it was.
class PackageError : public Exception
{
  public:
    PackageError(PackageProblem problem, const std::string& message) : Exception(message), m_problem(problem)
    {
    }
    PackageProblem Problem() const { return m_problem; }

  private:
    PackageProblem m_problem;
};

} // namespace quarzel
