/*
 * Starts QUARZEL_CHIPSIM_EXE through ChildProcess and has its port before the constructor returns.
 * The output stays open after that, so WaitFor can read later lines.
 */
#include "tests/support/chipsim_process.h"

#include "tests/support/port_line.h"

namespace quarzel::test
{
namespace
{

std::vector<std::string> WithExecutable(const std::vector<std::string>& args)
{
    std::vector<std::string> all{QUARZEL_CHIPSIM_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

} // namespace

ChipsimProcess::ChipsimProcess(const std::vector<std::string>& args, const std::string& stderrFile)
    : m_child(WithExecutable(args), ChildProcess::Output::Pipe, ChildProcess::ErrorOutput::ToFile, stderrFile)
{
    // If this throws, ~ChipsimProcess does not run, but m_child is already built and its
    // destructor kills the process.
    m_port = PortLine(m_child, "quarzel-chipsim");
}

ChipsimProcess::~ChipsimProcess()
{
    Stop();
}

int ChipsimProcess::Wait(int timeoutMs)
{
    return ExitStatus(m_child.Wait(timeoutMs));
}

int ChipsimProcess::Stop()
{
    // The emulated chip writes its summary after SIGTERM; that takes longer under load.
    return ExitStatus(m_child.Stop(10000));
}

} // namespace quarzel::test
