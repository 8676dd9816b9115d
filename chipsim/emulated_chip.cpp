#include "chipsim/emulated_chip.h"

#include <avr_ioport.h>
#include <sim_avr.h>
#include <sim_core.h>
#include <sim_cycle_timers.h>
#include <sim_interrupts.h>
#include <sim_io.h>
#include <sim_irq.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace quarzel::chipsim
{
namespace
{

// SPMCSR sits at I/O 0x37 (data 0x57) on both chips.
constexpr std::uint16_t SpmControlAddress = 0x57;
constexpr std::uint8_t Spmen = 0x01;
constexpr std::uint8_t Pgers = 0x02;
constexpr std::uint8_t Pgwrt = 0x04;
constexpr std::uint8_t Blbset = 0x08;
constexpr std::uint8_t Rwwsre = 0x10;
constexpr std::uint8_t Sigrd = 0x20;
constexpr std::uint8_t Rwwsb = 0x40;
constexpr std::uint8_t OperationBits = Pgers | Pgwrt | Blbset | Rwwsre | Sigrd;

constexpr std::uint16_t OpSpm = 0x95E8;
constexpr std::uint16_t OpLpmR0 = 0x95C8;
constexpr std::uint16_t OpElpmR0 = 0x95D8;

bool IsWatched(std::uint16_t op)
{
    return op == OpSpm || op == OpLpmR0 || op == OpElpmR0 || (op & 0xFE0C) == 0x9004;
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%05X", value);
    return text;
}

// simavr prints notes on stdout while it makes a chip ("skipping PORT ..."), some of them without its
// logger; chipsim's first line on stdout must be its PORT line, so they go to stderr meanwhile.
class StdoutToStderr
{
  public:
    StdoutToStderr()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StdoutToStderr()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

  private:
    int m_saved;
};

void Load(avr_t* avr, const std::vector<FlashSegment>& segments)
{
    for (const FlashSegment& s : segments)
        std::memcpy(avr->flash + s.Address, s.Bytes.data(), s.Bytes.size());
}

} // namespace

EmulatedChip::EmulatedChip(const Setup& setup) : m_setup(setup)
{
    const ChipModel& model = m_setup.Model;
    if (!model.BootSizeCode(m_setup.BootAddress))
        throw std::runtime_error("boot address " + Hex(m_setup.BootAddress) +
                                 " is no boot section start of the " + model.Name);
    if (EndAddress(m_setup.Bootloader) > model.FlashSize ||
        LowestAddress(m_setup.Bootloader) < m_setup.BootAddress)
        throw std::runtime_error("the bootloader does not fit the boot section from " +
                                 Hex(m_setup.BootAddress));
    if (EndAddress(m_setup.Application) > m_setup.BootAddress)
        throw std::runtime_error("the application reaches into the boot section at " +
                                 Hex(m_setup.BootAddress));

    {
        const StdoutToStderr notes;
        m_avr = avr_make_mcu_by_name(model.Name.c_str());
        if (m_avr)
            avr_init(m_avr);
    }
    if (!m_avr)
        throw std::runtime_error("simavr has no model of the " + model.Name);
    m_avr->frequency = model.ClockHz;
    // simavr's own pacing sleeps; chipsim paces itself.
    m_avr->sleep = [](avr_t*, avr_cycle_count_t) {};
    m_cyclesPerMs = model.ClockHz / 1000;
    Load(m_avr, m_setup.Bootloader);
    Load(m_avr, m_setup.Application);
    m_avr->reset_pc = m_setup.BootAddress;
    m_avr->pc = m_setup.BootAddress;

    m_spmControl = SpmControlAddress;
    avr_register_io_read(m_avr, m_spmControl, &ReadSpmControl, this);

    for (avr_io_t* port = m_avr->io_port; port; port = port->next)
    {
        if (std::strcmp(port->kind, "port") == 0 &&
            reinterpret_cast<avr_ioport_t*>(port)->name == m_setup.AppPort)
            m_appDdr = reinterpret_cast<avr_ioport_t*>(port)->r_ddr;
    }
    if (!m_appDdr)
        throw std::runtime_error(std::string("the ") + model.Name + " has no port " + m_setup.AppPort);
    const std::uint32_t ioctl = AVR_IOCTL_IOPORT_GETIRQ(m_setup.AppPort);
    m_ddrIrq = avr_io_getirq(m_avr, ioctl, IOPORT_IRQ_DIRECTION_ALL);
    avr_irq_register_notify(m_ddrIrq, &PinChanged, this);
    avr_irq_register_notify(avr_io_getirq(m_avr, ioctl, m_setup.AppPin), &PinChanged, this);
    UpdateLowWatch();
}

EmulatedChip::~EmulatedChip()
{
    if (m_avr)
    {
        avr_terminate(m_avr);
        std::free(m_avr);
    }
}

std::uint64_t EmulatedChip::Cycle() const
{
    return m_avr->cycle;
}

bool EmulatedChip::Halted() const
{
    return m_avr->state == cpu_Done || m_avr->state == cpu_Crashed;
}

std::string EmulatedChip::Where() const
{
    char text[64];
    std::snprintf(text, sizeof text, " (PC %s, %.3f ms)", Hex(m_avr->pc).c_str(),
                  static_cast<double>(m_avr->cycle) / static_cast<double>(m_cyclesPerMs));
    return text;
}

void EmulatedChip::Error(const std::string& what)
{
    ++m_errors;
    if (m_error)
        m_error(what + Where());
}

void EmulatedChip::UpdateLowWatch()
{
    const std::uint32_t rww = m_rwwBlocked ? m_setup.Model.NrwwStart : 0;
    const std::uint32_t app = m_inApplication ? 0 : m_setup.BootAddress;
    m_lowWatch = std::max(rww, app);
}

void EmulatedChip::Run(std::uint64_t untilCycle, int maxSteps)
{
    for (int i = 0; i < maxSteps && m_avr->cycle < untilCycle && !Halted(); ++i)
        Step();
    if (Halted() && !m_haltReported)
    {
        m_haltReported = true;
        Error(m_avr->state == cpu_Crashed ? "the CPU crashed" : "the CPU went to sleep with interrupts off");
    }
    // Back in the boot section (a reset, or the bootloader was called): the next start counts again.
    if (m_inApplication && m_avr->pc >= m_setup.BootAddress)
    {
        m_inApplication = false;
        UpdateLowWatch();
    }
}

void EmulatedChip::Step()
{
    avr_t* avr = m_avr;
    if (m_haltedUntil > avr->cycle)
    {
        // The CPU waits for a write to its own section; peripherals and timers go on.
        const avr_cycle_count_t next = avr_cycle_timer_process(avr);
        avr->cycle +=
            std::max<avr_cycle_count_t>(1, std::min<avr_cycle_count_t>(next, m_haltedUntil - avr->cycle));
        return;
    }
    avr_flashaddr_t newPc = avr->pc;
    if (avr->state == cpu_Running)
    {
        if (avr->pc < m_lowWatch)
            LowProgramCounter();
        const std::uint16_t op =
            static_cast<std::uint16_t>(avr->flash[avr->pc] | (avr->flash[avr->pc + 1] << 8));
        newPc = IsWatched(op) ? StepWatched(op) : avr_run_one(avr);
        if (m_restoreSpmControl)
        {
            // simavr stores what a register read returns; SPMCSR's busy bits are ours.
            avr->data[m_spmControl] = m_spmControlRaw;
            m_restoreSpmControl = false;
        }
    }
    const avr_cycle_count_t sleep = avr_cycle_timer_process(avr);
    avr->pc = newPc;
    if (avr->state == cpu_Sleeping)
    {
        if (!avr->sreg[S_I])
        {
            avr->state = cpu_Done;
            return;
        }
        avr->cycle += 1 + sleep;
    }
    if ((avr->state == cpu_Running || avr->state == cpu_Sleeping) && avr->interrupt_state)
        avr_service_interrupts(avr);
}

void EmulatedChip::LowProgramCounter()
{
    const std::uint32_t pc = m_avr->pc;
    if (m_rwwBlocked && pc < m_setup.Model.NrwwStart && !m_rwwExecutionReported)
    {
        m_rwwExecutionReported = true;
        Error(std::string("execution in the RWW section while it is ") +
              (m_avr->cycle < m_busyUntil ? "busy" : "not re-enabled (RWWSRE)"));
    }
    if (!m_inApplication && pc < m_setup.BootAddress)
    {
        m_inApplication = true;
        if (m_appStarted)
            m_appStarted();
    }
    UpdateLowWatch();
}

std::uint32_t EmulatedChip::StepWatched(std::uint16_t op)
{
    avr_t* avr = m_avr;
    const std::uint8_t control = avr->data[m_spmControl];
    std::uint32_t z = avr->data[R_ZL] | (avr->data[R_ZH] << 8);
    const bool extended = op == OpElpmR0 || (op & 0xFE0E) == 0x9006 || op == OpSpm;
    if (extended && avr->rampz)
        z |= std::uint32_t{avr->data[avr->rampz]} << 16;

    if (op != OpSpm)
    {
        const bool special = (control & Spmen) && (control & (Sigrd | Blbset));
        if (!special && m_rwwBlocked && z < m_setup.Model.NrwwStart)
            Error("read of " + Hex(z) + " in the RWW section while it is " +
                  (avr->cycle < m_busyUntil ? "busy" : "not re-enabled (RWWSRE)"));
        const std::uint32_t newPc = avr_run_one(avr);
        if (special)
        {
            const int d = (op == OpLpmR0 || op == OpElpmR0) ? 0 : (op >> 4) & 0x1F;
            avr->data[d] = SpecialRowByte(control, z & 0xFFFF);
            avr->data[m_spmControl] = static_cast<std::uint8_t>(control & ~(Spmen | Sigrd | Blbset));
        }
        return newPc;
    }

    const bool busy = avr->cycle < m_busyUntil;
    if (control & Spmen)
    {
        if (busy)
            Error("SPM while the previous page operation still runs");
        const std::uint32_t page = z & ~(m_setup.Model.PageSize - 1);
        if (control & (Pgers | Pgwrt))
        {
            if (page >= m_setup.BootAddress)
                Error(std::string("page ") + ((control & Pgers) ? "erase" : "write") + " at " + Hex(page) +
                      " inside the bootloader's own section");
            const double ms = (control & Pgers) ? m_setup.Model.PageEraseMs : m_setup.Model.PageWriteMs;
            const auto cycles = static_cast<std::uint64_t>(ms * static_cast<double>(m_cyclesPerMs));
            if (page < m_setup.Model.NrwwStart)
            {
                m_busyUntil = avr->cycle + cycles;
                m_busyOperation = control & (Pgers | Pgwrt);
                m_rwwBlocked = true;
                m_rwwExecutionReported = false;
            }
            else
            {
                m_haltedUntil = avr->cycle + cycles;
            }
        }
        else if ((control & Rwwsre) && !busy)
        {
            m_rwwBlocked = false;
        }
        UpdateLowWatch();
    }
    const std::uint32_t newPc = avr_run_one(avr);
    // Silicon clears the operation bits when it is done; simavr leaves them.
    avr->data[m_spmControl] &= static_cast<std::uint8_t>(~OperationBits);
    return newPc;
}

std::uint8_t EmulatedChip::SpecialRowByte(std::uint8_t control, std::uint32_t z) const
{
    const ChipModel& model = m_setup.Model;
    if (control & Sigrd)
        return (z % 2 == 0 && z / 2 < model.Signature.size()) ? model.Signature[z / 2] : 0xFF;
    switch (z)
    {
    case 0:
        return model.LowFuse;
    case 1:
        return 0xFF; // lock bits: none programmed
    case 2:
        return model.ExtendedFuse;
    case 3:
        return model.HighFuse(m_setup.BootAddress);
    default:
        return 0xFF;
    }
}

std::uint8_t EmulatedChip::ReadSpmControl(avr_t* avr, std::uint16_t addr, void* param)
{
    auto* self = static_cast<EmulatedChip*>(param);
    const std::uint8_t raw = avr->data[addr];
    std::uint8_t value = raw & static_cast<std::uint8_t>(~Rwwsb);
    if (avr->cycle < self->m_busyUntil)
        value |= Spmen | self->m_busyOperation;
    if (self->m_rwwBlocked)
        value |= Rwwsb;
    self->m_spmControlRaw = raw;
    self->m_restoreSpmControl = true;
    return value;
}

void EmulatedChip::PinChanged(avr_irq_t* irq, std::uint32_t value, void* param)
{
    auto* self = static_cast<EmulatedChip*>(param);
    avr_t* avr = self->m_avr;
    if (self->m_appPinDriven || avr->pc >= self->m_setup.BootAddress)
        return;
    // The direction IRQ comes before the DDR register is written and carries the new value.
    const std::uint32_t ddr = irq == self->m_ddrIrq ? value : avr->data[self->m_appDdr];
    if (ddr & (1u << self->m_setup.AppPin))
    {
        self->m_appPinDriven = true;
        if (self->m_appRunning)
            self->m_appRunning();
    }
}

std::vector<std::uint8_t> EmulatedChip::ApplicationFlash() const
{
    std::uint32_t end = m_setup.BootAddress;
    while (end > 0 && m_avr->flash[end - 1] == 0xFF)
        --end;
    return std::vector<std::uint8_t>(m_avr->flash, m_avr->flash + end);
}

} // namespace quarzel::chipsim
