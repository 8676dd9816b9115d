#pragma once

#include "chipsim/chip_model.h"
#include "chipsim/firmware_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct avr_t;
struct avr_irq_t;

namespace quarzel::chipsim
{

// One ATmega on simavr: the bootloader at a boot section start as the reset vector (as BOOTRST
// does), optionally an application at 0, run instruction by instruction. Where simavr completes
// self-programming at once and knows no read-while-write section, this class keeps the flash busy
// for the page erase and write times and reports what silicon would refuse; it reads the signature
// row and the fuses, which simavr does not.
class EmulatedChip
{
  public:
    struct Setup
    {
        ChipModel Model;
        std::vector<FlashSegment> Bootloader;
        std::uint32_t BootAddress = 0;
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
    std::uint64_t Cycle() const;
    // Runs until the cycle counter reaches untilCycle or after maxSteps instructions.
    void Run(std::uint64_t untilCycle, int maxSteps);
    // The CPU has stopped for good (crashed, or asleep with interrupts off).
    bool Halted() const;

    // Flash from 0 up to the last byte below the boot section that is not $FF.
    std::vector<std::uint8_t> ApplicationFlash() const;

    // Something silicon would refuse; the text says what and where.
    void OnError(std::function<void(const std::string&)> handler) { m_error = std::move(handler); }
    // The application has just driven its pin as an output for the first time.
    void OnAppRunning(std::function<void()> handler) { m_appRunning = std::move(handler); }
    // The program counter has entered the application section from the bootloader.
    void OnApplicationStarted(std::function<void()> handler) { m_appStarted = std::move(handler); }
    std::uint64_t ErrorCount() const { return m_errors; }

  private:
    void Step();
    std::uint32_t StepWatched(std::uint16_t opcode);
    void LowProgramCounter();
    void UpdateLowWatch();
    void Error(const std::string& what);
    std::uint8_t SpecialRowByte(std::uint8_t control, std::uint32_t z) const;
    std::string Where() const;

    static std::uint8_t ReadSpmControl(avr_t* avr, std::uint16_t addr, void* param);
    static void PinChanged(avr_irq_t* irq, std::uint32_t value, void* param);

    Setup m_setup;
    avr_t* m_avr = nullptr;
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

    // Program counters below this one need a look (RWW access, start of the application).
    std::uint32_t m_lowWatch = 0;
    bool m_inApplication = false;
    bool m_appPinDriven = false;
    bool m_haltReported = false;

    std::uint64_t m_errors = 0;
    std::function<void(const std::string&)> m_error;
    std::function<void()> m_appRunning;
    std::function<void()> m_appStarted;
};

} // namespace quarzel::chipsim
