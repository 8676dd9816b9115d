#include "chipsim/emulated_chip.h"

#include <avr_flash.h>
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

// SPMCSR sits at I/O 0x37 (data 0x57) on every chip of the table. The ATtinys name the bits after
// SPMEN and PGWRT differently: RFLB for BLBSET, CTPB (clear the page buffer) for RWWSRE, RSIG for
// SIGRD; they have no RWWSB.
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

// A jump at word 0 that a bootloader image for a chip without a boot section may bring along: RJMP
// (one word) or JMP (two).
bool IsResetJump(const FlashSegment& s)
{
    return s.Address == 0 && s.Bytes.size() <= 4;
}

std::uint16_t Word(const std::uint8_t* flash, std::uint32_t address)
{
    return static_cast<std::uint16_t>(flash[address] | (flash[address + 1] << 8));
}

// Where the jump at address goes (byte address); empty when there is no RJMP or JMP.
std::optional<std::uint32_t> JumpTarget(const std::uint8_t* flash, std::uint32_t address,
                                        std::uint32_t flashSize)
{
    const std::uint16_t op = Word(flash, address);
    if ((op & 0xF000) == 0xC000)
    {
        // The 12-bit offset in words; the program counter wraps at the end of the flash.
        const int offset = (op & 0x0800) ? static_cast<int>(op & 0x0FFF) - 0x1000 : (op & 0x0FFF);
        const auto words = static_cast<std::int64_t>(flashSize / 2);
        const std::int64_t target = ((std::int64_t{address} / 2 + 1 + offset) % words + words) % words;
        return static_cast<std::uint32_t>(target * 2);
    }
    if ((op & 0xFE0E) == 0x940C)
    {
        const std::uint32_t high = ((op & 0x01F0u) >> 3) | (op & 1u);
        return ((high << 16) | Word(flash, address + 2)) * 2;
    }
    return std::nullopt;
}

} // namespace

// Tells the chip of a reset: simavr calls every I/O module's reset after it has cleared the I/O
// registers and the cycle timers.
struct EmulatedChip::ResetHook
{
    avr_io_t Io{};
    EmulatedChip* Chip = nullptr;
};

EmulatedChip::EmulatedChip(const Setup& setup) : m_setup(setup)
{
    const ChipModel& model = m_setup.Model;
    PlaceBootloader();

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
    m_run = m_avr->run;
    m_cyclesPerMs = model.ClockHz / 1000;
    Load(m_avr, m_setup.Bootloader);
    Load(m_avr, m_setup.Application);
    if (model.HasBootSection())
    {
        m_avr->reset_pc = m_bootAddress;
        m_avr->pc = m_bootAddress;
    }
    else if (Word(m_avr->flash, 0) == 0xFFFF)
    {
        // As on a board freshly flashed with the bootloader: word 0 jumps to it. The program counter
        // wraps at the end of the flash, so RJMP's 12-bit offset reaches every address of 8 KiB.
        const auto op = static_cast<std::uint16_t>(0xC000 | ((m_bootAddress / 2 - 1) & 0x0FFF));
        m_avr->flash[0] = static_cast<std::uint8_t>(op);
        m_avr->flash[1] = static_cast<std::uint8_t>(op >> 8);
    }
    const std::size_t pages = model.FlashSize / model.PageSize;
    m_pageErased.resize(pages);
    for (std::size_t page = 0; page < pages; ++page)
    {
        const std::uint8_t* bytes = m_avr->flash + page * model.PageSize;
        m_pageErased[page] =
            std::all_of(bytes, bytes + model.PageSize, [](std::uint8_t b) { return b == 0xFF; });
    }
    m_bootloaderPage.resize(pages);
    for (const FlashSegment& s : m_setup.Bootloader)
        for (std::uint32_t page = s.Address / model.PageSize;
             page * model.PageSize < s.Address + s.Bytes.size(); ++page)
            m_bootloaderPage[page] = page * model.PageSize >= m_bootStart;

    AttachSelfProgramming();
    m_spmControl = SpmControlAddress;
    avr_register_io_read(m_avr, m_spmControl, &ReadSpmControl, this);

    m_resetHook = std::make_unique<ResetHook>();
    m_resetHook->Io.kind = "quarzel-reset";
    m_resetHook->Io.reset = &Reset;
    m_resetHook->Chip = this;
    avr_register_io(m_avr, &m_resetHook->Io);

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

void EmulatedChip::PlaceBootloader()
{
    const ChipModel& model = m_setup.Model;
    std::vector<FlashSegment> body;
    for (const FlashSegment& s : m_setup.Bootloader)
        if (model.HasBootSection() || !IsResetJump(s))
            body.push_back(s);
    m_bootAddress = m_setup.BootAddress.value_or(LowestAddress(body));
    if (model.HasBootSection())
    {
        if (!model.BootSizeCode(m_bootAddress))
            throw std::runtime_error("boot address " + Hex(m_bootAddress) +
                                     " is no boot section start of the " + model.Name);
        m_bootStart = m_bootAddress;
    }
    else
    {
        m_bootStart = model.FlashSize - model.BootloaderSize;
        if (m_bootAddress < m_bootStart || m_bootAddress >= model.FlashSize || m_bootAddress % 2 != 0)
            throw std::runtime_error("boot address " + Hex(m_bootAddress) +
                                     " is not in the virtual boot section of the " + model.Name + " (" +
                                     Hex(m_bootStart) + " to the end of the flash)");
    }
    if (body.empty() || EndAddress(body) > model.FlashSize || LowestAddress(body) < m_bootStart)
        throw std::runtime_error(std::string("the bootloader does not fit the ") +
                                 (model.HasBootSection() ? "" : "virtual ") + "boot section from " +
                                 Hex(m_bootStart));
    if (EndAddress(m_setup.Application) > m_bootStart)
        throw std::runtime_error("the application reaches into the boot section at " + Hex(m_bootStart));
}

void EmulatedChip::AttachSelfProgramming()
{
    for (avr_io_t* io = m_avr->io_port; io; io = io->next)
        if (std::strcmp(io->kind, "flash") == 0)
            return;
    // The ATtiny cores declare no SPM module: an SPM would leave SPMEN set for good. simavr's own,
    // with the ATtiny's page size; its read-while-write flag only makes CTPB clear the page buffer.
    const ChipModel& model = m_setup.Model;
    m_selfProgramming = std::make_unique<avr_flash_t>();
    avr_flash_t& flash = *m_selfProgramming;
    flash.flags = AVR_SELFPROG_HAVE_RWW;
    flash.spm_pagesize = static_cast<std::uint16_t>(model.PageSize);
    flash.r_spm = SpmControlAddress;
    flash.selfprgen = AVR_IO_REGBIT(SpmControlAddress, 0);
    flash.pgers = AVR_IO_REGBIT(SpmControlAddress, 1);
    flash.pgwrt = AVR_IO_REGBIT(SpmControlAddress, 2);
    flash.blbset = AVR_IO_REGBIT(SpmControlAddress, 3);
    flash.rwwsre = AVR_IO_REGBIT(SpmControlAddress, 4);
    // Allocated here (simavr frees them) because simavr clears the page buffer only on a reset.
    flash.tmppage = static_cast<std::uint16_t*>(std::malloc(model.PageSize));
    flash.tmppage_used = static_cast<std::uint8_t*>(std::calloc(model.PageSize / 2, 1));
    if (!flash.tmppage || !flash.tmppage_used)
        throw std::bad_alloc();
    std::memset(flash.tmppage, 0xFF, model.PageSize);
    avr_flash_init(m_avr, &flash);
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
    const std::uint32_t app = m_inApplication ? 0 : m_bootStart;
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
    if (m_inApplication && m_avr->pc >= m_bootStart)
    {
        m_inApplication = false;
        UpdateLowWatch();
    }
}

void EmulatedChip::Step()
{
    avr_t* avr = m_avr;
    if (avr->run != m_run)
    {
        // simavr's watchdog resets the chip from the run function it swapped in; it puts its own
        // back.
        avr->run(avr);
        return;
    }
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

bool EmulatedChip::ResetJumpsToBootloader() const
{
    const auto target = JumpTarget(m_avr->flash, 0, m_setup.Model.FlashSize);
    return target && *target >= m_bootStart;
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
    // Without a boot section the reset vector is word 0, which jumps to the bootloader.
    const bool resetVector = pc == 0 && !m_setup.Model.HasBootSection() && ResetJumpsToBootloader();
    if (!m_inApplication && pc < m_bootStart && !resetVector)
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
            return PageOperation(control, page);
        if ((control & Rwwsre) && !busy)
        {
            m_rwwBlocked = false;
            UpdateLowWatch();
        }
    }
    const std::uint32_t newPc = avr_run_one(avr);
    // Silicon clears the operation bits when it is done; simavr leaves them.
    avr->data[m_spmControl] &= static_cast<std::uint8_t>(~OperationBits);
    return newPc;
}

std::uint32_t EmulatedChip::PageOperation(std::uint8_t control, std::uint32_t page)
{
    avr_t* avr = m_avr;
    const ChipModel& model = m_setup.Model;
    const bool erase = (control & Pgers) != 0;
    const char* what = erase ? "erase" : "write";
    const std::size_t index = page / model.PageSize;
    if (model.HasBootSection() && page >= m_bootStart)
        Error(std::string("page ") + what + " at " + Hex(page) + " inside the bootloader's own section");
    else if (m_bootloaderPage[index])
        Error(std::string("page ") + what + " at " + Hex(page) +
              " on the bootloader's code in its virtual boot section (from " + Hex(m_bootStart) + ")");
    const double ms = erase ? model.PageEraseMs : model.PageWriteMs;
    const auto cycles = static_cast<std::uint64_t>(ms * static_cast<double>(m_cyclesPerMs));
    if (page < model.NrwwStart)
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
    UpdateLowWatch();

    std::uint8_t* bytes = avr->flash + page;
    std::uint32_t newPc = 0;
    if (erase)
    {
        // Silicon ignores the Z bits within the page; simavr would wipe a page's length from Z on.
        const std::uint8_t zl = avr->data[R_ZL];
        avr->data[R_ZL] = static_cast<std::uint8_t>(page);
        newPc = avr_run_one(avr);
        avr->data[R_ZL] = zl;
        m_pageErased[index] = true;
    }
    else
    {
        // Silicon programs bits to 0 and leaves the rest: the page buffer is ANDed into the old
        // contents. simavr copies it.
        std::vector<std::uint8_t> old(bytes, bytes + model.PageSize);
        newPc = avr_run_one(avr);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < old.size(); ++i)
        {
            const auto programmed = static_cast<std::uint8_t>(bytes[i] & old[i]);
            differ += programmed != bytes[i];
            bytes[i] = programmed;
        }
        if (!m_pageErased[index])
            Error("page write at " + Hex(page) +
                  " onto a page not erased since its last write; silicon ANDs the page buffer into the old "
                  "contents" +
                  (differ ? ": " + std::to_string(differ) + " bytes differ from the buffer"
                          : std::string(" (here no byte differs)")));
        m_pageErased[index] = false;
    }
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
        return model.HighFuse(m_bootAddress);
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

void EmulatedChip::Reset(avr_io_t* io)
{
    EmulatedChip* self = reinterpret_cast<ResetHook*>(io)->Chip;
    // A reset ends a page operation that halted the CPU.
    self->m_haltedUntil = 0;
    if (self->m_reset)
        self->m_reset();
}

void EmulatedChip::PinChanged(avr_irq_t* irq, std::uint32_t value, void* param)
{
    auto* self = static_cast<EmulatedChip*>(param);
    avr_t* avr = self->m_avr;
    if (self->m_appPinDriven || avr->pc >= self->m_bootStart)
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
    std::uint32_t end = m_bootStart;
    while (end > 0 && m_avr->flash[end - 1] == 0xFF)
        --end;
    return std::vector<std::uint8_t>(m_avr->flash, m_avr->flash + end);
}

} // namespace quarzel::chipsim
