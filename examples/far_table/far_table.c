/*
 * "Breathing" LED on OC0A (PB7) of an ATmega2561 at 16 MHz: the PWM duty cycle follows a
 * gamma-corrected brightness curve kept in a table at the top of the first 128 KiB of flash,
 * above the 64 KiB that plain pgm_read_byte reaches. The start-up text lies there too and
 * goes out on USART0 (9600 baud, 8N1).
 */
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdint.h>
#include <util/delay.h>

#define BAUD 9600
#include <util/setbaud.h>

#define FAR __attribute__((section(".fartable"), used))

/* round(255 * (i / 127) ^ 2.2) for i = 0..127, rising half of one breath. */
static const uint8_t brightness[128] FAR = {
      0,   0,   0,   0,   0,   0,   0,   0,   1,   1,   1,   1,   1,   2,   2,   2,
      3,   3,   3,   4,   4,   5,   5,   6,   7,   7,   8,   8,   9,  10,  11,  11,
     12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  24,  25,  26,  27,  29,
     30,  31,  33,  34,  36,  37,  39,  40,  42,  44,  45,  47,  49,  51,  53,  55,
     56,  58,  60,  62,  65,  67,  69,  71,  73,  75,  78,  80,  82,  85,  87,  90,
     92,  95,  97, 100, 103, 105, 108, 111, 114, 117, 120, 122, 125, 128, 132, 135,
    138, 141, 144, 147, 151, 154, 157, 161, 164, 168, 171, 175, 179, 182, 186, 190,
    193, 197, 201, 205, 209, 213, 217, 221, 225, 229, 233, 238, 242, 246, 251, 255,
};

static const char banner[] FAR = "far_table 1.0: brightness curve in far flash\r\n";

static void uart_init(void)
{
    UBRR0H = UBRRH_VALUE;
    UBRR0L = UBRRL_VALUE;
#if USE_2X
    UCSR0A = _BV(U2X0);
#else
    UCSR0A = 0;
#endif
    UCSR0B = _BV(TXEN0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
}

static void uart_put_far(uint_farptr_t p)
{
    char c;
    while ((c = (char)pgm_read_byte_far(p++)) != 0)
    {
        loop_until_bit_is_set(UCSR0A, UDRE0);
        UDR0 = c;
    }
}

int main(void)
{
    const uint_farptr_t curve = pgm_get_far_address(brightness);

    uart_init();
    uart_put_far(pgm_get_far_address(banner));

    /* Timer 0 fast PWM, non-inverting on OC0A, clock / 64: about 1 kHz. */
    DDRB = _BV(DDB7);
    TCCR0A = _BV(COM0A1) | _BV(WGM01) | _BV(WGM00);
    TCCR0B = _BV(CS01) | _BV(CS00);

    for (;;)
    {
        for (uint8_t i = 0; i < 128; ++i)
        {
            OCR0A = pgm_read_byte_far(curve + i);
            _delay_ms(8);
        }
        for (uint8_t i = 128; i-- != 0;)
        {
            OCR0A = pgm_read_byte_far(curve + i);
            _delay_ms(8);
        }
    }
}
