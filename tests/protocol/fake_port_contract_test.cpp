// The scripted port of the protocol tests keeps the same promises as the real ports.
#include "tests/support/fake_clock.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/serial_port_contract.h"

namespace quarzel::test
{
namespace
{

// The fake port's other end: bytes arrive at the current virtual time, written bytes are read
// back in order.
class FakePortPair : public PortPair
{
  public:
    FakePortPair() : m_port(m_clock) { m_port.ConfigurePort(115200, 8, 'N', 1, false, false); }

    SerialPort& Port() override { return m_port; }
    std::string Name() override { return "COM3"; }
    void PeerWrite(const std::string& bytes) override { m_port.Feed(bytes, m_clock.NowMs()); }
    std::string PeerRead(std::size_t count, int) override
    {
        const std::string written = m_port.Written();
        const std::string part = written.substr(std::min(m_read, written.size()), count);
        m_read += part.size();
        return part;
    }

  private:
    FakeClock m_clock;
    FakeSerialPort m_port;
    std::size_t m_read = 0;
};

INSTANTIATE_TEST_SUITE_P(Fake, SerialPortContract,
                         ::testing::Values(PortPairFactory{"FakePort",
                                                           [] { return std::make_unique<FakePortPair>(); }}),
                         PortPairName);

} // namespace
} // namespace quarzel::test
