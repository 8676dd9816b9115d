/*
 * Blinks the LED on PB5 once a second and answers on the UART (9600 baud, 8N1).
 * "?" answers with the number of LED toggles so far, any other character is echoed.
 * ATmega328P at 16 MHz.
 */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdint.h>
#include <util/atomic.h>

#define BAUD 9600
#include <util/setbaud.h>

static volatile uint16_t toggles;

/* Timer 1 in CTC mode: 16 MHz / 256 / 31250 = 2 Hz, so the LED blinks at 1 Hz. */
ISR(TIMER1_COMPA_vect)
{
    PINB = _BV(PINB5);
    ++toggles;
}

static void uart_init(void)
{
    UBRR0H = UBRRH_VALUE;
    UBRR0L = UBRRL_VALUE;
#if USE_2X
    UCSR0A = _BV(U2X0);
#else
    UCSR0A = 0;
#endif
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
}

static void uart_put(char c)
{
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = c;
}

static void uart_put_P(const char* s)
{
    char c;
    while ((c = pgm_read_byte(s++)) != 0)
        uart_put(c);
}

static void uart_put_u16(uint16_t v)
{
    char digits[5];
    uint8_t n = 0;
    do
    {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n != 0)
        uart_put(digits[--n]);
}

static const char greeting[] PROGMEM = "blink 1.0 ready\r\n";
static const char status[] PROGMEM = "toggles: ";

int main(void)
{
    DDRB = _BV(DDB5);
    TCCR1A = 0;
    TCCR1B = _BV(WGM12) | _BV(CS12);
    OCR1A = 31249;
    TIMSK1 = _BV(OCIE1A);
    uart_init();
    sei();

    uart_put_P(greeting);
    for (;;)
    {
        loop_until_bit_is_set(UCSR0A, RXC0);
        const char c = UDR0;
        if (c == '?')
        {
            uint16_t count;
            ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
            {
                count = toggles;
            }
            uart_put_P(status);
            uart_put_u16(count);
            uart_put_P(PSTR("\r\n"));
        }
        else
        {
            uart_put(c);
        }
    }
}
