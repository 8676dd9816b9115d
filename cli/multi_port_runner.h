#pragma once

#include "cli/port_result.h"
#include "cli/port_ui.h"
#include "tools/memory_buffer.h"
#include "update/update_job.h"
#include "update/update_options.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quarzel::cli
{

// The update of one port, or (factory mode) of several at the same time, each on its own thread
// with its own start handler, session, serial port, output and log; the firmware image, loaded
// once, is all they share (read only: nothing reloads it). A port that fails or hangs never holds
// up another.
class MultiPortRunner
{
  public:
    // The output of the port with this index; made on the port's thread before its first run.
    using UiFactory = std::function<std::unique_ptr<PortUi>(std::size_t port)>;

    // Starts a port's thread; throws std::system_error when the system has none to give.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    MultiPortRunner(MemoryBuffer& firmware, UiFactory makeUi, UpdateJob::PortFactory createPort,
                    ThreadStarter startThread = StartThread);

    static std::thread StartThread(std::function<void()> body);

    // input holds the options of every run; its port fields are set per port. ports are resolved
    // port names. With repeat each port waits for its next board after a run and updates it too,
    // until a signal comes. A port whose thread cannot start fails with that message; the others
    // run. Returns one result per port, in the order of ports.
    std::vector<PortResult> Run(const std::vector<std::string>& ports, const UpdateOptions& input,
                                bool repeat);

    // "<firmware>_UpdateLog.txt" without a port part (a single port), else
    // "<firmware>_<portPart>_UpdateLog.txt".
    static std::string LogFileName(const std::string& firmwareFilename, const std::string& portPart);

  private:
    PortResult RunPort(std::size_t index, const std::string& port, const std::string& logPart,
                       UpdateOptions input, bool repeat);

    MemoryBuffer& m_firmware;
    UiFactory m_makeUi;
    UpdateJob::PortFactory m_createPort;
    ThreadStarter m_startThread;
};

} // namespace quarzel::cli
