// Quarzel's serial bootloader: the device side of protocol revision 2.1 on an AVR with a hardware USART0
// and a boot section (BOOTRST programmed, so every reset starts here).
//
// Build options (all -D): F_CPU, BAUD, QB_BOOT_START (first byte of the boot section, where this code is
// linked), QB_PASSWORD (a C string literal), QB_START_TIMEOUT_MS (how long after reset the password may
// take before a present application is started), QB_INVERT (1: every byte on the line is complemented).

#include <avr/boot.h>
#include <avr/io.h>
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

// Double speed halves the rate error at the usual crystal and baud combinations.
#define UBRR_VALUE ((F_CPU + 4UL * BAUD) / (8UL * BAUD) - 1UL)
#if UBRR_VALUE > 4095
#error "BAUD too low for F_CPU"
#endif

// Timer 1 at F_CPU/1024 measures the start timeout after reset and the stall limit inside a transfer.
#define TICKS(ms) ((ms) * (F_CPU / 1024UL) / 1000UL)
#if TICKS(QB_START_TIMEOUT_MS) > 65535UL
#error "QB_START_TIMEOUT_MS too long for timer 1 at this F_CPU"
#endif
// A transfer quiet for longer than this was broken off. The host pauses up to 250 ms inside a data phase
// (the verify probe); a new session's first password frame follows its opening of the port by more
// than a second (two settling pauses of 500 ms), so it finds the bootloader ready again.
#define STALL_MS 1000UL
#if TICKS(STALL_MS) > 65535UL
#error "STALL_MS too long for timer 1 at this F_CPU"
#endif

// After sending the connect acknowledgement, how long to wait for its echo on a one-wire line: four
// frame times, in turns of _delay_loop_2 (four cycles each).
#define ECHO_WAIT (4UL * 10UL * (F_CPU / BAUD) / 4UL)
#if ECHO_WAIT > 65535UL
#error "BAUD too low for the echo wait"
#endif

#if FLASHEND > 0xFFFF
typedef __uint24 addr_t;
#define flash_byte(a) pgm_read_byte_far(a)
#define frame_byte(i) pgm_read_byte_far(pgm_get_far_address(frame) + (i))
#else
typedef uint16_t addr_t;
#define flash_byte(a) pgm_read_byte(a)
#define frame_byte(i) pgm_read_byte(frame + (i))
#endif

// Placed behind the code, so that the entry stays at the first byte of the boot section.
static const uint8_t frame[] __attribute__((section(".text.frame"), used)) =
    PASSWORD_PREFIX QB_PASSWORD PASSWORD_SUFFIX;
#define FRAME_LENGTH ((uint8_t)(sizeof(frame) - 1))

// buffer[0] keeps page 0 back until the rest of the image is in the flash, so that an interrupted
// programming run leaves the reset vector erased and the next reset stays here. buffer[1] takes the
// other pages; each is copied into the SPM page buffer as soon as it is complete.
static uint8_t buffer[2][PAGE] __attribute__((section(".noinit")));

// The state lives in registers the compiler keeps free for it: the code is short of space, not of registers.
register uint16_t crc asm("r2");
register uint8_t echo_count asm("r4"); // own bytes still to come back on a one-wire line
register uint8_t one_wire asm("r5");   // 1 when the line returns what this chip sends
register uint8_t state asm("r6");      // STATE_...
register uint8_t matched asm("r7");    // bytes of the password frame seen in a row
register uint8_t spm_steps asm("r8");  // steps of the running page job: 2 erase then write, 1 the last
register addr_t spm_page asm("r10");

#define STATE_RESET 0
#define STATE_PASSWORD 1
#define STATE_SYNCHRONISED 2
#define STATE_TRANSFER 3

extern void quarzel_boot_password_must_not_contain_A5(void);

__attribute__((naked, used, section(".init2"))) void quarzel_boot_entry(void)
{
    __asm__ __volatile__("clr __zero_reg__");
    SREG = 0;
    SP = RAMEND;
}

// Runs between polls of the receiver, so the CPU, executing from the no-read-while-write section,
// keeps the 2-byte receive FIFO drained while a page is erased and written.
static void spm_poll(void)
{
    if (spm_steps && !(SPMCSR & _BV(SPMEN)))
    {
        if (--spm_steps)
            boot_page_write(spm_page);
    }
}

static void spm_wait(void)
{
    while (spm_steps)
        spm_poll();
}

// Waits for the previous job, copies the page into the SPM page buffer (so the RAM buffer is free for
// the next block at once) and starts the erase; the write follows from spm_poll. Without data the page
// is only erased.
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

// Leaves the peripherals as a reset would and runs the application from address 0.
__attribute__((noreturn)) static void start_application(void)
{
    spm_wait();
    boot_rww_enable();
    UCSR0B = 0;
    UCSR0A = 0;
    TCCR1B = 0;
    TIFR1 = 0xFF;
#ifdef RAMPZ
    RAMPZ = 0;
#endif
    __asm__ __volatile__("jmp 0");
    __builtin_unreachable();
}

static uint8_t receive(void)
{
    for (;;)
    {
        if (UCSR0A & _BV(RXC0))
        {
            uint8_t b = UDR0 ^ INVERT_MASK;
            if (echo_count)
            {
                --echo_count;
                continue;
            }
            crc = _crc16_update(crc, b);
            return b;
        }
        spm_poll();
        if (TIFR1 & _BV(OCF1A))
        {
            TIFR1 = _BV(OCF1A);
            // A transfer gone quiet was broken off: start afresh, as after a reset.
            if (state == STATE_TRANSFER)
                __asm__ __volatile__("rjmp quarzel_boot_entry");
            if (state == STATE_RESET && pgm_read_word(0) != 0xFFFF)
                start_application();
        }
    }
}

static void send(uint8_t b)
{
    while (!(UCSR0A & _BV(UDRE0)))
    {
        // Keeps the echoes of a longer answer from overrunning the receiver.
        if (echo_count && (UCSR0A & _BV(RXC0)))
        {
            (void)UDR0;
            --echo_count;
        }
    }
    UDR0 = b ^ INVERT_MASK;
    echo_count += one_wire;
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

// The host stays quiet after its password frame until it has heard the acknowledgement, so the first
// byte that arrives within a few frame times is this chip's own echo on a one-wire line. A host whose
// listening time ran out before the acknowledgement reached it sends its next frame meanwhile: the
// receiver is drained every quarter frame, so that frame never overruns it.
static void acknowledge_password(void)
{
    echo_count = 0;
    one_wire = 0;
    send(CONNECT_ACK);
    uint8_t heard = 0;
    for (uint8_t turn = 16; turn; --turn)
    {
        _delay_loop_2(ECHO_WAIT / 16);
        if (UCSR0A & _BV(RXC0))
        {
            uint8_t b = UDR0 ^ INVERT_MASK;
            if (!heard)
                one_wire = b == CONNECT_ACK;
            heard = 1;
        }
    }
    state = STATE_PASSWORD;
    OCR1A = TICKS(STALL_MS);
}

// Programs (program = 1) or compares the escaped image stream up to the end marker. A programming
// block is one page: it is acknowledged as soon as it is buffered and written while the next arrives.
// A short last page is padded with the erased value.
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
            TCNT1 = 0;
            TIFR1 = _BV(OCF1A);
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
        // The host checks the image against the flash size; the boot section is refused all the same.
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
                    spm_start(0, 0);
                else if (ok)
                    spm_start(address & ~(addr_t)(PAGE - 1), (const uint16_t*)data);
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
        spm_start(0, (const uint16_t*)buffer[0]);
    spm_wait();
    boot_rww_enable();
    state = STATE_SYNCHRONISED;
    send(ok ? RESULT_OK : RESULT_FAIL);
}

__attribute__((OS_main, section(".init9"))) int main(void)
{
    if (__builtin_strchr(QB_PASSWORD, 0xA5))
        quarzel_boot_password_must_not_contain_A5();

    // The reset cause stays readable for the application in GPIOR0; WDRF must be cleared before the
    // watchdog that an application's reset into the bootloader leaves running can be turned off.
    uint8_t reset_cause = MCUSR;
    GPIOR0 = reset_cause;
    MCUSR = reset_cause & ~_BV(WDRF);
    WDTCSR = _BV(WDCE) | _BV(WDE);
    WDTCSR = 0;

    // Entered again after a broken-off transfer, a page operation may still be running.
    spm_steps = 0;
    boot_spm_busy_wait();
    boot_rww_enable();
    echo_count = 0;
    one_wire = 0;
    state = STATE_RESET;
    matched = 0;

    UBRR0 = UBRR_VALUE;
    UCSR0A = _BV(U2X0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);

    TCCR1A = 0;
    TCNT1 = 0;
    OCR1A = TICKS(QB_START_TIMEOUT_MS);
    TIFR1 = _BV(OCF1A);
    TCCR1B = _BV(WGM12) | _BV(CS12) | _BV(CS10);

    for (;;)
    {
        uint8_t b = receive();
        if (b == frame_byte(matched))
        {
            if (++matched == FRAME_LENGTH)
            {
                matched = 0;
                acknowledge_password();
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
            answer(3, boot_signature_byte_get(0), boot_signature_byte_get(2), boot_signature_byte_get(4));
            break;
        case CMD_FLASH_SIZE:
            answer(3, (uint32_t)QB_BOOT_START >> 16, (QB_BOOT_START >> 8) & 0xFF, QB_BOOT_START & 0xFF);
            break;
        case CMD_PROGRAM:
        case CMD_VERIFY:
            transfer(command == CMD_PROGRAM);
            break;
        case CMD_START:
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
