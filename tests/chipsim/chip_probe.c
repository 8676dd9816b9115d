/*
 * A small program for the boot section that lets the tests of quarzel-chipsim provoke what chipsim
 * must notice: one command byte each, at 115200 baud (U2X), 16 MHz.
 *   'S'  the signature row (SIGRD): three bytes
 *   'F'  the high fuse (BLBSET read): one byte
 *   'W'  page 0 erased and written with 0..127, waited for, RWW re-enabled: then flash[1] is sent
 *   'B'  page 0 erased; flash[1] read at once, while the RWW section is busy
 *   'N'  page 0 erased and waited for, RWW not re-enabled; flash[1] read
 *   'X'  page 0 erased and waited for, RWW not re-enabled; 'x' sent; jump to 0
 *   'O'  the first page of the boot section erased: 'o'
 *   'D'  the UART is not read for 5 ms; then 'd'
 *   'R'  a watchdog reset; started again, the program sends '!'
 *   'J'  jump to 0 (the application)
 * Anything else is echoed.
 */
#include <avr/boot.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/wdt.h>
#include <stdint.h>
#include <util/delay.h>

static void put(uint8_t c)
{
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = c;
}

static uint8_t get(void)
{
    loop_until_bit_is_set(UCSR0A, RXC0);
    return UDR0;
}

static void erase_page0(void)
{
    boot_page_erase(0);
}

int main(void)
{
    const uint8_t flags = MCUSR;
    MCUSR = 0;
    wdt_disable();
    UCSR0A = _BV(U2X0);
    UBRR0H = 0;
    UBRR0L = 16;
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    if (flags & _BV(WDRF))
        put('!');
    for (;;)
    {
        const uint8_t c = get();
        switch (c)
        {
        case 'S':
            put(boot_signature_byte_get(0));
            put(boot_signature_byte_get(2));
            put(boot_signature_byte_get(4));
            break;
        case 'F':
            put(boot_lock_fuse_bits_get(GET_HIGH_FUSE_BITS));
            break;
        case 'W':
            erase_page0();
            boot_spm_busy_wait();
            for (uint16_t i = 0; i < SPM_PAGESIZE; i += 2)
                boot_page_fill(i, i | ((uint16_t)(i + 1) << 8));
            boot_page_write(0);
            boot_spm_busy_wait();
            boot_rww_enable();
            put(pgm_read_byte(1));
            break;
        case 'B':
            erase_page0();
            put(pgm_read_byte(1));
            boot_spm_busy_wait();
            boot_rww_enable();
            break;
        case 'N':
            erase_page0();
            boot_spm_busy_wait();
            put(pgm_read_byte(1));
            boot_rww_enable();
            break;
        case 'X':
            erase_page0();
            boot_spm_busy_wait();
            put('x');
            loop_until_bit_is_set(UCSR0A, TXC0);
            ((void (*)(void))0)();
            break;
        case 'O':
            boot_page_erase(BOOT_START);
            boot_spm_busy_wait();
            put('o');
            break;
        case 'D':
            _delay_ms(5);
            put('d');
            break;
        case 'R':
            wdt_enable(WDTO_15MS);
            for (;;)
            {
            }
        case 'J':
            ((void (*)(void))0)();
            break;
        default:
            put(c);
            break;
        }
    }
}
