/*
 * Starts the program at QUARZEL_DEVSIM_PATH through ChildProcess, takes its port from PortLine and
 * then closes the output. Wait and Stop turn the child's code into a status with ExitStatus.
 */
#include "tests/support/devsim_process.h"

#include "tests/support/port_line.h"

namespace quarzel::test
{
namespace
{

std::vector<std::string> WithExecutable(const std::vector<std::string>& args)
{
    std::vector<std::string> all{DevsimProcess::Executable()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

} // namespace

std::string DevsimProcess::Executable()
{
    return QUARZEL_DEVSIM_PATH;
}

DevsimProcess::DevsimProcess(const std::vector<std::string>& args)
    : m_child(WithExecutable(args), ChildProcess::Output::Pipe, ChildProcess::ErrorOutput::Inherited)
{
    m_port = PortLine(m_child, "quarzel-devsim");
    // Nothing after the first line is read.
    m_child.CloseOutput();
}

DevsimProcess::~DevsimProcess()
{
    // Runs before m_child is destroyed, so the program gets SIGTERM first and not the SIGKILL of
    // that destructor.
    Stop();
}

int DevsimProcess::Wait(int timeoutMs)
{
    return ExitStatus(m_child.Wait(timeoutMs));
}

int DevsimProcess::Stop()
{
    return ExitStatus(m_child.Stop());
}

} // namespace quarzel::test
