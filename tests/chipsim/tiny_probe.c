/*
 * A small program for the virtual boot section of an ATtiny that lets the tests of quarzel-chipsim
 * provoke what chipsim must notice there, at the chip table's clock and rate (BAUD): on the USART,
 * or with LINE_PIN on PB0 bit-banged, open drain (the pin pulls low as an output, else lets the
 * pull-up hold the line high), transmitting at TX_BAUD when given (a badly timed transmitter). One
 * command byte each; on the pin the answer begins after the stop bit.
 *   'T'  16 more bytes, sent back once all came
 *   'S'  the signature row (RSIG): three bytes
 *   'F'  the high fuse (RFLB)
 *   'Z'  word 0 of the flash: two bytes
 *   'W'  page P erased, then written with 0, 1, 2...: 'h' when the CPU was held for the page write
 *        (Timer0 counted 4.5 ms, no SPMEN poll saw it busy), else what was counted; then flash[P + 1]
 *   'U'  page P erased, written with $0F, written again with $F0 without an erase: then flash[P]
 *   'A'  pages P and P + 1 written with 0, 1, 2..., then an erase at an address inside page P that is
 *        no page start: flash[P + 1] and flash[P + page + 1]
 *   'O'  the first page of the program (BOOT_START: its vectors) erased: 'o'
 *   'V'  the last page of the flash, in the virtual boot section but free of code, written with
 *        0, 1, 2...: then its byte 1
 *   'R'  a watchdog reset; started again, the program waits for the line to rest two frames: '!'
 *   'J'  jump to APP_START
 * Anything else is answered with itself.
 */
#include <avr/boot.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/wdt.h>
#include <stdint.h>

#define PAGE_P SPM_PAGESIZE
#define APP_START 0x100
#define BIT_CYCLES ((F_CPU + BAUD / 2) / BAUD)

#ifdef LINE_PIN
#ifndef TX_BAUD
#define TX_BAUD BAUD
#endif
/* Loop counts of the bit-banged line: a transmitted bit takes 9 + 3n cycles, a received one 8 + 3n;
 * the first sample comes 3h + 3n + 4 cycles after the start edge (half a bit into the first data bit). */
#define TX_DELAY (((F_CPU + TX_BAUD / 2) / TX_BAUD - 9 + 1) / 3)
#define RX_DELAY ((BIT_CYCLES - 8 + 1) / 3)
#define HALF_DELAY ((BIT_CYCLES * 3 / 2 - 3 * RX_DELAY - 4 + 1) / 3)

static void put(uint8_t c)
{
    uint8_t bits = 10;
    uint8_t n;
    /* The bits complemented, shifted out through the carry: set for a low bit, the start bit first. */
    __asm__ __volatile__("com %[c]\n\t"
                         "sec\n\t"
                         "1: brcc 2f\n\t"
                         "sbi %[ddr], 0\n\t"
                         "rjmp 3f\n\t"
                         "2: cbi %[ddr], 0\n\t"
                         "nop\n\t"
                         "3: ldi %[n], %[delay]\n\t"
                         "4: dec %[n]\n\t"
                         "brne 4b\n\t"
                         "lsr %[c]\n\t"
                         "dec %[bits]\n\t"
                         "brne 1b\n\t"
                         : [c] "+r"(c), [bits] "+r"(bits), [n] "=&d"(n)
                         : [ddr] "I"(_SFR_IO_ADDR(DDRB)), [delay] "M"(TX_DELAY));
}

static uint8_t get(void)
{
    uint8_t c = 0;
    uint8_t bits = 9;
    uint8_t n;
    __asm__ __volatile__("1: sbic %[pin], 0\n\t"
                         "rjmp 1b\n\t"
                         "ldi %[n], %[half]\n\t"
                         "2: dec %[n]\n\t"
                         "brne 2b\n\t"
                         "3: ldi %[n], %[delay]\n\t"
                         "4: dec %[n]\n\t"
                         "brne 4b\n\t"
                         "clc\n\t"
                         "sbic %[pin], 0\n\t"
                         "sec\n\t"
                         "dec %[bits]\n\t"
                         "breq 5f\n\t"
                         "ror %[c]\n\t"
                         "rjmp 3b\n\t"
                         "5:\n\t"
                         : [c] "+r"(c), [bits] "+r"(bits), [n] "=&d"(n)
                         : [pin] "I"(_SFR_IO_ADDR(PINB)), [delay] "M"(RX_DELAY), [half] "M"(HALF_DELAY));
    return c;
}

static void line_init(void)
{
    PORTB &= ~_BV(PB0);
    DDRB &= ~_BV(PB0);
}

/* After the middle of the host's stop bit: let it end before answering. */
static void answer_after_stop(void)
{
    __builtin_avr_delay_cycles(BIT_CYCLES / 2);
}

/* Until the line has been high for two frames. */
static void wait_until_idle(void)
{
    uint16_t quiet = 0;
    while (quiet < 20 * BIT_CYCLES / 4)
        quiet = (PINB & _BV(PB0)) ? quiet + 1 : 0;
}

static void discard_received(void)
{
}
#else
static void put(uint8_t c)
{
    loop_until_bit_is_set(UCSRA, UDRE);
    UDR = c;
}

static uint8_t get(void)
{
    loop_until_bit_is_set(UCSRA, RXC);
    return UDR;
}

static void line_init(void)
{
    const uint16_t ubrr = (F_CPU + 8UL * BAUD) / (16UL * BAUD) - 1;
    UBRRH = (uint8_t)(ubrr >> 8);
    UBRRL = (uint8_t)ubrr;
    UCSRB = _BV(RXEN) | _BV(TXEN);
    UCSRC = _BV(UCSZ1) | _BV(UCSZ0);
}

static void answer_after_stop(void)
{
}

/* What the USART received is read and dropped (a bit-banged receiver drops it by not listening). */
static void discard_received(void)
{
    if (bit_is_set(UCSRA, RXC))
        (void)UDR;
}

static void wait_until_idle(void)
{
    uint16_t quiet = 0;
    while (quiet < 20 * BIT_CYCLES / 4)
    {
        if (bit_is_set(UCSRA, RXC))
        {
            (void)UDR;
            quiet = 0;
        }
        else
        {
            ++quiet;
        }
    }
}
#endif

/* LPM after SPMCSR selects the signature row or the fuse and lock bits. */
static uint8_t special_read(uint8_t control, uint16_t z)
{
    uint8_t value;
    __asm__ __volatile__("out %[spm], %[control]\n\t"
                         "lpm %[value], Z\n\t"
                         : [value] "=r"(value)
                         : [spm] "I"(_SFR_IO_ADDR(SPMCSR)), [control] "r"(control), "z"(z));
    return value;
}

static void fill_page(uint16_t page, uint16_t pattern, uint16_t step)
{
    for (uint16_t i = 0; i < SPM_PAGESIZE; i += 2, pattern += step)
        boot_page_fill(page + i, pattern);
}

static void program_page(uint16_t page, uint16_t pattern, uint16_t step)
{
    boot_page_erase(page);
    boot_spm_busy_wait();
    fill_page(page, pattern, step);
    boot_page_write(page);
    boot_spm_busy_wait();
}

static void page_write_held(void)
{
    boot_page_erase(PAGE_P);
    boot_spm_busy_wait();
    fill_page(PAGE_P, 0x0100, 0x0202);
    TCCR0B = _BV(CS02) | _BV(CS00); /* 128 us a count at 8 MHz */
    const uint8_t before = TCNT0;
    boot_page_write(PAGE_P);
    uint16_t polls = 0;
    while (boot_spm_busy())
        ++polls;
    const uint8_t counted = (uint8_t)(TCNT0 - before);
    const uint8_t expected = (uint8_t)(F_CPU / 1024 * 45 / 10000);
    put(polls == 0 && (counted == expected || counted == expected + 1) ? 'h' : counted);
    put(pgm_read_byte(PAGE_P + 1));
}

int main(void)
{
    static uint8_t buffer[16];
    const uint8_t flags = MCUSR;
    MCUSR = 0;
    wdt_disable();
    line_init();
    if (flags & _BV(WDRF))
    {
        wait_until_idle();
        put('!');
    }
    for (;;)
    {
        const uint8_t c = get();
        if (c == 'T')
        {
            for (uint8_t i = 0; i < sizeof buffer; ++i)
                buffer[i] = get();
            answer_after_stop();
            for (uint8_t i = 0; i < sizeof buffer; ++i)
                put(buffer[i]);
            continue;
        }
        answer_after_stop();
        switch (c)
        {
#ifdef RSIG
        case 'S':
            put(special_read(_BV(RSIG) | _BV(SPMEN), 0));
            put(special_read(_BV(RSIG) | _BV(SPMEN), 2));
            put(special_read(_BV(RSIG) | _BV(SPMEN), 4));
            break;
#endif
        case 'F':
            put(special_read(_BV(RFLB) | _BV(SPMEN), 3));
            break;
        case 'Z':
            put(pgm_read_byte(0));
            put(pgm_read_byte(1));
            break;
        case 'W':
            page_write_held();
            break;
        case 'U':
            program_page(PAGE_P, 0x0F0F, 0);
            fill_page(PAGE_P, 0xF0F0, 0);
            boot_page_write(PAGE_P);
            boot_spm_busy_wait();
            put(pgm_read_byte(PAGE_P));
            break;
        case 'A':
            program_page(PAGE_P, 0x0100, 0x0202);
            program_page(PAGE_P + SPM_PAGESIZE, 0x0100, 0x0202);
            boot_page_erase(PAGE_P + SPM_PAGESIZE / 2 + 2);
            boot_spm_busy_wait();
            put(pgm_read_byte(PAGE_P + 1));
            put(pgm_read_byte(PAGE_P + SPM_PAGESIZE + 1));
            break;
        case 'O':
            boot_page_erase(BOOT_START);
            boot_spm_busy_wait();
            put('o');
            break;
        case 'V':
            program_page(FLASHEND + 1 - SPM_PAGESIZE, 0x0100, 0x0202);
            put(pgm_read_byte(FLASHEND + 1 - SPM_PAGESIZE + 1));
            break;
        case 'R':
            wdt_enable(WDTO_15MS);
            for (;;)
                discard_received();
        case 'J':
            ((void (*)(void))(APP_START / 2))();
            break;
        default:
            put(c);
            break;
        }
    }
}
