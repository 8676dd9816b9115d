// The flash layer of an ATtiny, which has no boot section: a virtual one. The bootloader sits at the
// top of the flash and owns the reset vector: word 0 is always a jump to it. The application's own
// word 0 (its reset vector, an rjmp) is kept in the last page of the flash, the vector page, which
// belongs to the bootloader's area; the start enters the application at that rjmp's target.
//
// The CPU halts while a page is erased or written (no read-while-write), so every page operation is
// done before the block is acknowledged. The vector page is erased as soon as page 0's block is in and
// written last, so an interrupted run leaves no startable application and the next reset stays here.
// Included by bootloader.c after its configuration.
#pragma once

#if FLASHEND > 0x1FFF
#error "the virtual boot section needs a flash that one rjmp spans (at most 8 KiB)"
#endif

// The last page of the flash: its first word is the application's word 0 as the host sent it.
#define VECTOR_PAGE (FLASHEND + 1UL - PAGE)
#if QB_BOOT_START >= VECTOR_PAGE
#error "QB_BOOT_START leaves no room for the bootloader below the vector page"
#endif
// rjmp from word 0 to the bootloader. An 8 KiB flash has a 12-bit program counter, so the jump reaches
// the top of the flash backwards, wrapping round below 0.
#define BOOT_JUMP (0xC000U | ((QB_BOOT_START / 2U - 1U) & 0x0FFFU))
#define RJMP_MASK 0xF000U
#define RJMP 0xC000U

// Word 0 of a chip on which the bootloader was just put with a programmer (linked at 0 and kept by the
// build).
const uint16_t quarzel_boot_reset_jump __attribute__((section(".qbreset"), used)) = BOOT_JUMP;

static inline void flash_init(void) {}

static inline void flash_poll(void) {}

static void flash_page(addr_t page, const uint16_t* data)
{
    boot_page_erase(page);
    for (uint8_t i = 0; i < PAGE / 2; ++i)
        boot_page_fill(2 * i, *data++);
    boot_page_write(page);
}

// Page 0's block is in: the application stops being startable until the end of the run.
static inline void flash_disable_application(void)
{
    boot_page_erase(VECTOR_PAGE);
}

// Writes page 0 with the jump to the bootloader in word 0, then the vector page with the
// application's word 0. An application whose word 0 is no rjmp could not be started from here:
// the image is refused (0), and nothing is written.
static inline uint8_t flash_finish(uint16_t* page0)
{
    uint16_t vector = page0[0];
    if ((vector & RJMP_MASK) != RJMP && vector != 0xFFFF)
        return 0;
    page0[0] = BOOT_JUMP;
    flash_page(0, page0);
    boot_page_fill(VECTOR_PAGE, vector);
    boot_page_write(VECTOR_PAGE);
    return 1;
}

static inline void flash_wait(void) {}

// The flash as the host wrote it: word 0 is the kept one.
static inline uint8_t flash_byte(addr_t address)
{
    if (address < 2)
        address += VECTOR_PAGE;
    return pgm_read_byte(address);
}

static inline uint8_t application_present(void)
{
    return pgm_read_word(VECTOR_PAGE) != 0xFFFF;
}

// Called with the line and the timer already as a reset leaves them. The kept rjmp's target, taken
// from word 0 with the program counter's wrap-around.
__attribute__((noreturn)) static inline void flash_enter_application(void)
{
    uint16_t target = (pgm_read_word(VECTOR_PAGE) + 1U) & (FLASHEND >> 1);
    __asm__ __volatile__("ijmp" ::"z"(target));
    __builtin_unreachable();
}
