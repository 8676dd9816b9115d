#pragma once

#include "chipsim/chip_model.h"
#include "chipsim/firmware_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct avr_t;
struct avr_irq_t;
struct avr_flash_t;
struct avr_io_t;

namespace quarzel::chipsim
{

// One AVR on simavr running a bootloader, optionally with an application at 0, run instruction by
// instruction. On an ATmega the bootloader sits at a boot section start, the reset vector (as BOOTRST
// does). A chip without a boot section starts at 0, whose word jumps to the bootloader in its virtual
// boot section at the top of the flash; simavr gives such a chip no self-programming, this class
// attaches it. Where simavr completes self-programming at once, wipes from an unaligned address,
// copies a page instead of programming it and knows no read-while-write section, this class keeps the
// flash busy (or the CPU halted) for the page erase and write times, erases the addressed page, ANDs a
// written page into the old contents, and reports what silicon would refuse or do differently; it
// reads the signature row and the fuses, which simavr does not.
class EmulatedChip
{
  public:
    struct Setup
    {
        ChipModel Model;
        std::vector<FlashSegment> Bootloader;
        // Where the bootloader starts. Empty: its lowest address (on a chip without a boot section
        // the lowest above a jump at word 0 that the image may bring along).
        std::optional<std::uint32_t> BootAddress;
        std::vector<FlashSegment> Application;
        char AppPort = 'B';
        int AppPin = 5;
    };

    // Throws std::runtime_error when the images do not fit the chip.
    explicit EmulatedChip(const Setup& setup);
    ~EmulatedChip();
    EmulatedChip(const EmulatedChip&) = delete;
    EmulatedChip& operator=(const EmulatedChip&) = delete;

    avr_t* Avr() const { return m_avr; }
    const ChipModel& Model() const { return m_setup.Model; }
    std::uint64_t Cycle() const;
    // Runs until the cycle counter reaches untilCycle or after maxSteps instructions.
    void Run(std::uint64_t untilCycle, int maxSteps);
    // The CPU has stopped for good (crashed, or asleep with interrupts off).
    bool Halted() const;

    // Flash from 0 up to the last byte below the boot section that is not $FF (on a chip without a boot
    // section word 0 included: the jump to the bootloader is part of the flash).
    std::vector<std::uint8_t> ApplicationFlash() const;

    // Something silicon would refuse; the text says what and where.
    void OnError(std::function<void(const std::string&)> handler) { m_error = std::move(handler); }
    // The application has just driven its pin as an output for the first time.
    void OnAppRunning(std::function<void()> handler) { m_appRunning = std::move(handler); }
    // The program counter has entered the application section from the bootloader.
    void OnApplicationStarted(std::function<void()> handler) { m_appStarted = std::move(handler); }
    // The chip has just been reset (by its watchdog): simavr has dropped every cycle timer.
    void OnReset(std::function<void()> handler) { m_reset = std::move(handler); }
    std::uint64_t ErrorCount() const { return m_errors; }

  private:
    struct ResetHook;

    void PlaceBootloader();
    void AttachSelfProgramming();
    void Step();
    std::uint32_t StepWatched(std::uint16_t opcode);
    std::uint32_t PageOperation(std::uint8_t control, std::uint32_t page);
    bool ResetJumpsToBootloader() const;
    void LowProgramCounter();
    void UpdateLowWatch();
    void Error(const std::string& what);
    std::uint8_t SpecialRowByte(std::uint8_t control, std::uint32_t z) const;
    std::string Where() const;

    static std::uint8_t ReadSpmControl(avr_t* avr, std::uint16_t addr, void* param);
    static void PinChanged(avr_irq_t* irq, std::uint32_t value, void* param);
    static void Reset(avr_io_t* io);

    Setup m_setup;
    std::uint32_t m_bootAddress = 0; // where the bootloader starts
    // Where the flash the bootloader keeps for itself begins: its boot section, or on a chip without
    // one the virtual boot section (the table's bootloader size below the top).
    std::uint32_t m_bootStart = 0;
    avr_t* m_avr = nullptr;
    // simavr's run function: a watchdog reset swaps in its own for one step.
    void (*m_run)(avr_t*) = nullptr;
    std::unique_ptr<avr_flash_t> m_selfProgramming; // where simavr's core has none
    std::unique_ptr<ResetHook> m_resetHook;
    std::uint16_t m_spmControl = 0; // data address of SPMCSR
    std::uint16_t m_appDdr = 0;     // data address of the application pin's DDR
    avr_irq_t* m_ddrIrq = nullptr;
    std::uint64_t m_cyclesPerMs = 0;

    // Self-programming state.
    std::uint64_t m_busyUntil = 0; // a page operation on the RWW section runs until this cycle
    std::uint8_t m_busyOperation = 0;
    std::uint64_t m_haltedUntil = 0; // a page operation on the NRWW section halts the CPU
    bool m_rwwBlocked = false;       // RWWSB: set by a page operation, cleared by RWWSRE after it
    bool m_rwwExecutionReported = false;
    bool m_restoreSpmControl = false;
    std::uint8_t m_spmControlRaw = 0;
    // Per page: erased since it was last written (a page write may follow).
    std::vector<bool> m_pageErased;
    // Per page: holds the bootloader's code (a page of the virtual boot section that does not is the
    // bootloader's to write, such as one keeping the application's reset vector).
    std::vector<bool> m_bootloaderPage;

    // Program counters below this one need a look (RWW access, start of the application).
    std::uint32_t m_lowWatch = 0;
    bool m_inApplication = false;
    bool m_appPinDriven = false;
    bool m_haltReported = false;

    std::uint64_t m_errors = 0;
    std::function<void(const std::string&)> m_error;
    std::function<void()> m_appRunning;
    std::function<void()> m_appStarted;
    std::function<void()> m_reset;
};

} // namespace quarzel::chipsim
