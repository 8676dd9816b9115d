// The flash layer of an ATmega with a boot section (BOOTRST programmed, so every reset starts there).
// The code runs from the no-read-while-write section, so the CPU goes on while a page of the
// application section is erased and written: a block is acknowledged as soon as it is buffered, and
// its page is written while the next one arrives. Page 0 is erased as soon as its block is in and
// written last, so an interrupted run leaves the reset vector erased and the next reset stays here.
// Included by bootloader.c after its configuration.
#pragma once

register uint8_t spm_steps asm("r8"); // steps of the running page job: 2 erase then write, 1 the last
register addr_t spm_page asm("r10");

// Runs between polls of the line, so the receiver stays drained while a page is erased and written.
static void flash_poll(void)
{
    if (spm_steps && !boot_spm_busy())
    {
        if (--spm_steps)
            boot_page_write(spm_page);
    }
}

static void spm_wait(void)
{
    while (spm_steps)
        flash_poll();
}

// Waits for the previous job, copies the page into the SPM page buffer (so the RAM buffer is free for
// the next block at once) and starts the erase; the write follows from flash_poll. Without data the
// page is only erased.
static void spm_start(addr_t page, const uint16_t* data)
{
    spm_wait();
    spm_steps = 1;
    if (data)
    {
        for (uint8_t i = 0; i < PAGE / 2; ++i)
            __boot_page_fill_normal(2 * i, *data++);
        spm_steps = 2;
    }
    boot_page_erase(page);
    spm_page = page;
}

// Entered again after a broken-off transfer, a page operation may still be running.
static inline void flash_init(void)
{
    spm_steps = 0;
    boot_spm_busy_wait();
    boot_rww_enable();
}

static inline void flash_page(addr_t page, const uint16_t* data)
{
    spm_start(page, data);
}

// Page 0's block is in: the application stops being startable until the end of the run.
static inline void flash_disable_application(void)
{
    spm_start(0, 0);
}

// Writes page 0 after all others; 1: the image is accepted.
static inline uint8_t flash_finish(uint16_t* page0)
{
    spm_start(0, page0);
    return 1;
}

// Waits for the last page job and makes the application section readable again.
static inline void flash_wait(void)
{
    spm_wait();
    boot_rww_enable();
}

static inline uint8_t flash_byte(addr_t address)
{
#if FLASHEND > 0xFFFF
    return pgm_read_byte_far(address);
#else
    return pgm_read_byte(address);
#endif
}

static inline uint8_t application_present(void)
{
    return pgm_read_word(0) != 0xFFFF;
}

// Called with the line and the timer already as a reset leaves them.
__attribute__((noreturn)) static inline void flash_enter_application(void)
{
    spm_wait();
    boot_rww_enable();
#ifdef RAMPZ
    RAMPZ = 0;
#endif
#ifdef __AVR_HAVE_JMP_CALL__
    __asm__ __volatile__("jmp 0");
#else
    __asm__ __volatile__("ijmp" ::"z"(0));
#endif
    __builtin_unreachable();
}
