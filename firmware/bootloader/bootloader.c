// Quarzel's serial bootloader: the device side of protocol revision 2.1. This file is the protocol;
// the line and the flash are layers of their own, chosen per chip by the build:
//   line_usart.h    the hardware USART (ATmegas, ATtiny2313)
//   line_pin.h      a software UART on one pin, one wire (the ATtinys without a USART)
//   flash_boot.h    a hardware boot section with read-while-write (ATmegas)
//   flash_virtual.h a virtual boot section at the top of the flash that owns the reset vector (ATtinys)
// One translation unit, so that the compiler sees the whole program and keeps it small.
//
// Build options (all -D): F_CPU, BAUD, QB_BOOT_START (first byte of the bootloader's area, where this
// code is linked), QB_PASSWORD (a C string literal), QB_START_TIMEOUT_MS (how long after reset the
// password may take before a present application is started), QB_INVERT (1: every data byte on the
// line is complemented), QB_PIN_PORT and QB_PIN_BIT (the pin of the software UART; without them the
// USART is used).

#include "chip.h"

#include <avr/boot.h>
#include <avr/pgmspace.h>
#include <stdint.h>
#include <util/crc16.h>
#include <util/delay_basic.h>

#ifndef F_CPU
#error "F_CPU must be given"
#endif
#ifndef BAUD
#define BAUD 115200UL
#endif
#ifndef QB_BOOT_START
#error "QB_BOOT_START must be given"
#endif
#ifndef QB_PASSWORD
#define QB_PASSWORD "Kivo"
#endif
#ifndef QB_START_TIMEOUT_MS
#define QB_START_TIMEOUT_MS 1000UL
#endif
#ifndef QB_INVERT
#define QB_INVERT 0
#endif

#if QB_BOOT_START % SPM_PAGESIZE != 0 || QB_BOOT_START > FLASHEND
#error "QB_BOOT_START must be a page boundary inside the flash"
#endif

#define INVERT_MASK (QB_INVERT ? 0xFF : 0x00)
#define PAGE SPM_PAGESIZE

// A transfer quiet for longer than this was broken off. The host pauses up to 250 ms inside a data phase
// (the verify probe); a new session's first password frame follows its opening of the port by more
// than a second (two settling pauses of 500 ms), so it finds the bootloader ready again.
#define STALL_MS 1000UL

// Protocol bytes as the host sends and expects them.
#define COMMAND_PREFIX 0xA5
#define ESCAPE_BYTE 0xA5
#define ESCAPE_OFFSET 0x80
#define END_OF_DATA 0x80
#define PASSWORD_PREFIX "\x0D"
#define PASSWORD_SUFFIX "\xFF"
#define CONNECT_ACK 0xA6
#define UNKNOWN_COMMAND 0xA7
#define ANSWER_TAG 0xA8
#define CONTINUE_ACK 0xA9
#define RESULT_OK 0xAA
#define RESULT_FAIL 0xAB

#define CMD_REVISION 0
#define CMD_BUFFER_SIZE 1
#define CMD_SIGNATURE 2
#define CMD_FLASH_SIZE 3
#define CMD_PROGRAM 4
#define CMD_START 5
#define CMD_CHECK_CRC 6
#define CMD_VERIFY 7

#if FLASHEND > 0xFFFF
typedef __uint24 addr_t;
#define frame_byte(i) pgm_read_byte_far(pgm_get_far_address(frame) + (i))
#else
typedef uint16_t addr_t;
#define frame_byte(i) pgm_read_byte(frame + (i))
#endif

// Placed behind the code, so that the entry stays at the first byte of the bootloader's area.
static const uint8_t frame[] __attribute__((section(".text.frame"), used)) =
    PASSWORD_PREFIX QB_PASSWORD PASSWORD_SUFFIX;
#define FRAME_LENGTH ((uint8_t)(sizeof(frame) - 1))

// buffer[0] keeps page 0 back until the rest of the image is in the flash; buffer[1] takes the other
// pages, each handed to the flash layer as soon as it is complete.
static uint8_t buffer[2][PAGE] __attribute__((section(".noinit")));

// The state lives in registers the compiler keeps free for it: the code is short of space, not of
// registers. The layers take r4, r5 and r8 to r12.
register uint16_t crc asm("r2");
register uint8_t state asm("r6");   // STATE_...
register uint8_t matched asm("r7"); // bytes of the password frame seen in a row

#define STATE_RESET 0
#define STATE_PASSWORD 1
#define STATE_SYNCHRONISED 2
#define STATE_TRANSFER 3

extern void quarzel_boot_password_must_not_contain_A5(void);

// The line calls this when its timer ran out.
static void timer_event(void);

#if defined(RWWSRE)
#include "flash_boot.h"
#else
#include "flash_virtual.h"
#endif
#ifdef QB_PIN_PORT
#include "line_pin.h"
#else
#include "line_usart.h"
#endif

__attribute__((naked, used, section(".init2"))) void quarzel_boot_entry(void)
{
    __asm__ __volatile__("clr __zero_reg__");
    SREG = 0;
    SP = RAMEND;
}

// Leaves the peripherals as a reset would and runs the application.
__attribute__((noreturn)) static void start_application(void)
{
    line_off();
    flash_enter_application();
}

static void timer_event(void)
{
    // A transfer gone quiet was broken off: start afresh, as after a reset.
    if (state == STATE_TRANSFER)
        __asm__ __volatile__("rjmp quarzel_boot_entry");
    if (state == STATE_RESET && application_present())
        start_application();
}

static uint8_t receive(void)
{
    uint8_t b = line_receive();
    crc = _crc16_update(crc, b);
    return b;
}

static void send(uint8_t b)
{
    line_send(b);
}

static inline __attribute__((always_inline)) void answer(uint8_t count, uint8_t d0, uint8_t d1, uint8_t d2)
{
    send(ANSWER_TAG);
    send(count + 1);
    send(d0);
    send(d1);
    if (count > 2)
        send(d2);
    send(RESULT_OK);
}

// Programs (program = 1) or compares the escaped image stream up to the end marker. A programming
// block is one page, acknowledged when the flash layer has taken it. A short last page is padded
// with the erased value.
static inline __attribute__((always_inline)) void transfer(uint8_t program)
{
    addr_t address = 0;
    uint8_t ok = 1;
    uint8_t ending = 0;

    state = STATE_TRANSFER;
    for (;;)
    {
        uint8_t b = 0xFF;
        if (!ending)
        {
            timer_restart();
            b = receive();
            if (b == ESCAPE_BYTE)
            {
                b = receive();
                if (b == END_OF_DATA)
                {
                    if (!program || !((uint8_t)address & (PAGE - 1)))
                        break;
                    ending = 1;
                    b = 0xFF;
                }
                else
                {
                    b -= ESCAPE_OFFSET;
                }
            }
        }
        // The host checks the image against the flash size; the bootloader's area is refused all the
        // same.
        if (address >= QB_BOOT_START)
            ok = 0;
        if (program)
        {
            uint8_t offset = (uint8_t)address & (PAGE - 1);
            uint8_t* data = address < PAGE ? buffer[0] : buffer[1];
            data[offset] = b;
            if (offset == PAGE - 1)
            {
                if (address < PAGE)
                    flash_disable_application();
                else if (ok)
                    flash_page(address & ~(addr_t)(PAGE - 1), (const uint16_t*)data);
                if (ending)
                    break;
                send(CONTINUE_ACK);
            }
        }
        else if (flash_byte(address) != b)
        {
            ok = 0;
        }
        ++address;
    }

    if (program && ok && address)
        ok = flash_finish((uint16_t*)buffer[0]);
    flash_wait();
    state = STATE_SYNCHRONISED;
    send(ok ? RESULT_OK : RESULT_FAIL);
}

__attribute__((OS_main, section(".init9"))) int main(void)
{
    if (__builtin_strchr(QB_PASSWORD, 0xA5))
    {
        quarzel_boot_password_must_not_contain_A5();
    }

    // The watchdog that an application's reset into the bootloader leaves running is turned off. Where
    // WDRF keeps it on, WDRF must be cleared first. The older ATmegas turn it off at any reset, but a
    // model of them that keeps it on would reset the bootloader again and again, so WDRF is cleared on
    // every chip. The reset cause stays readable for the application in GPIOR0 where there is one.
    uint8_t reset_cause = QB_MCUSR;
#if QB_KEEP_RESET_CAUSE
    GPIOR0 = reset_cause;
#endif
    QB_MCUSR = reset_cause & ~_BV(WDRF);
    QB_WDT = _BV(QB_WDCE) | _BV(WDE);
    QB_WDT = 0;

    flash_init();
    state = STATE_RESET;
    matched = 0;
    line_init();

    for (;;)
    {
        uint8_t b = receive();
        if (b == frame_byte(matched))
        {
            if (++matched == FRAME_LENGTH)
            {
                matched = 0;
                line_acknowledge_password();
                state = STATE_PASSWORD;
                timer_stall();
                continue;
            }
        }
        else
        {
            matched = b == frame_byte(0);
        }
        if (b != COMMAND_PREFIX || state == STATE_RESET)
            continue;
        if (state == STATE_PASSWORD)
        {
            send(RESULT_OK);
            state = STATE_SYNCHRONISED;
            continue;
        }
        uint8_t command = receive();
        switch (command)
        {
        case CMD_REVISION:
            answer(2, 2, 1, 0);
            break;
        case CMD_BUFFER_SIZE:
            answer(2, PAGE >> 8, PAGE & 0xFF, 0);
            break;
        case CMD_SIGNATURE:
#if QB_SIGNATURE_ROW
            answer(3, boot_signature_byte_get(0), boot_signature_byte_get(2), boot_signature_byte_get(4));
#else
            answer(3, SIGNATURE_0, SIGNATURE_1, SIGNATURE_2);
#endif
            break;
        case CMD_FLASH_SIZE:
            answer(3, (uint32_t)QB_BOOT_START >> 16, (QB_BOOT_START >> 8) & 0xFF, QB_BOOT_START & 0xFF);
            break;
        case CMD_PROGRAM:
        case CMD_VERIFY:
            transfer(command == CMD_PROGRAM);
            break;
        case CMD_START:
            // Without a whole application (none yet, or a run broken off before page 0) there is
            // nothing to start: refused as by a bootloader without the command, and the chip stays here.
            if (!application_present())
            {
                send(UNKNOWN_COMMAND);
                break;
            }
            start_application();
            break;
        case CMD_CHECK_CRC:
            // The two CRC bytes complete the running CRC to zero when both sides counted the same bytes;
            // the CRC probe's end marker lands here too, so both sides count afresh from it.
            receive();
            receive();
            send(crc ? RESULT_FAIL : RESULT_OK);
            crc = 0;
            break;
        default:
            send(UNKNOWN_COMMAND);
            break;
        }
    }
}
