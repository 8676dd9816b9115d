// What the simulators refuse at start, before they announce a port: a --flash-out they cannot write
// (a test would compare a stale file) and a --com number that names a port already (taking it over
// cuts the other's line, and its end would remove the other's link).
#include "platform/com_port_names.h"
#include "tests/support/child_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarzel::test
{
namespace
{

struct Simulator
{
    const char* Name;
    std::string Executable;
};

std::vector<Simulator> Simulators()
{
    std::vector<Simulator> all{{"devsim", DevsimProcess::Executable()}};
#ifdef QUARZEL_CHIPSIM_EXE
    all.push_back({"chipsim", QUARZEL_CHIPSIM_EXE});
#endif
    return all;
}

void PrintTo(const Simulator& simulator, std::ostream* out)
{
    *out << simulator.Name;
}

class SimulatorStart : public ::testing::TestWithParam<Simulator>
{
  protected:
    CommandResult Start(const std::string& args) const
    {
        return RunCommand("timeout 10 '" + GetParam().Executable + "' " + args + " 2>&1");
    }

    TempDir Folder;
};

TEST_P(SimulatorStart, FlashOutThatCannotBeWrittenIsRefused)
{
    const struct
    {
        const char* Name;
        std::string Path;
        std::string Why;
    } cases[] = {
        {"missing folder", Folder.File("missing/flash.bin"), "No such file or directory"},
        {"a folder", Folder.Path().string(), "it is a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const CommandResult r = Start("--flash-out '" + c.Path + "'");
        EXPECT_NE(r.Code, 0) << r.Output;
        EXPECT_NE(r.Output.find("cannot write --flash-out " + c.Path + ": " + c.Why), std::string::npos)
            << r.Output;
        EXPECT_EQ(r.Output.find("PORT "), std::string::npos) << r.Output;
    }
}

TEST_P(SimulatorStart, ComNumberInUseIsRefusedAndTheFirstKeepsIt)
{
    const ScopedEnvironment ports("QUARZEL_PORTS_DIR", Folder.File("ports"));
    DevsimProcess first({"--com", "77"});
    const std::string device = ComPortDevice(77);
    ASSERT_EQ(device, Folder.File("ports/COM77"));

    const CommandResult r = Start("--com 77");
    EXPECT_EQ(r.Code, 1) << r.Output;
    EXPECT_NE(r.Output.find("COM77 is in use already"), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("PORT "), std::string::npos) << r.Output;
    EXPECT_EQ(ComPortDevice(77), device) << "the first simulator's link must stay";
    EXPECT_EQ(first.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Simulators, SimulatorStart, ::testing::ValuesIn(Simulators()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quarzel::test
