// The line layer on the hardware USART (two wires, or one where the board joins TXD and RXD), with
// Timer 1 at F_CPU/1024 for the start timeout after reset and the stall limit inside a transfer.
// Included by bootloader.c after its configuration.
#pragma once

#ifndef QB_UDR
#error "this chip has no USART the bootloader knows"
#endif

register uint8_t echo_count asm("r4"); // own bytes still to come back on a one-wire line
register uint8_t one_wire asm("r5");   // 1 when the line returns what this chip sends

// Double speed halves the rate error at the usual crystal and baud combinations.
#define UBRR_VALUE ((F_CPU + 4UL * BAUD) / (8UL * BAUD) - 1UL)
#if UBRR_VALUE > 4095
#error "BAUD too low for F_CPU"
#endif

#define TICKS(ms) ((ms) * (F_CPU / 1024UL) / 1000UL)
#if TICKS(QB_START_TIMEOUT_MS) > 65535UL
#error "QB_START_TIMEOUT_MS too long for timer 1 at this F_CPU"
#endif
#if TICKS(STALL_MS) > 65535UL
#error "STALL_MS too long for timer 1 at this F_CPU"
#endif

// After sending the connect acknowledgement, how long to wait for its echo on a one-wire line: four
// frame times, in turns of _delay_loop_2 (four cycles each).
#define ECHO_WAIT (4UL * 10UL * (F_CPU / BAUD) / 4UL)
#if ECHO_WAIT > 65535UL
#error "BAUD too low for the echo wait"
#endif

static inline void line_init(void)
{
    echo_count = 0;
    one_wire = 0;
    // UCSRC before UBRRH: where both share an address, a model that ignores URSEL keeps the rate.
    QB_UCSRC = QB_UCSRC_8N1;
    QB_UBRRH = UBRR_VALUE >> 8;
    QB_UBRRL = UBRR_VALUE & 0xFF;
    QB_UCSRA = _BV(QB_U2X);
    QB_UCSRB = _BV(QB_RXEN) | _BV(QB_TXEN);

    TCCR1A = 0;
    TCNT1 = 0;
    OCR1A = TICKS(QB_START_TIMEOUT_MS);
    QB_TIFR1 = _BV(OCF1A);
    TCCR1B = _BV(WGM12) | _BV(CS12) | _BV(CS10);
}

// The USART and Timer 1 as a reset leaves them.
static inline void line_off(void)
{
    QB_UCSRB = 0;
    QB_UCSRA = 0;
    TCCR1B = 0;
    QB_TIFR1 = 0xFF;
}

// A transfer counts its stall time from each byte.
static inline void timer_restart(void)
{
    TCNT1 = 0;
    QB_TIFR1 = _BV(OCF1A);
}

// From the password on, the timer measures the stall limit.
static inline void timer_stall(void)
{
    OCR1A = TICKS(STALL_MS);
}

static uint8_t line_receive(void)
{
    for (;;)
    {
        if (QB_UCSRA & _BV(QB_RXC))
        {
            uint8_t b = QB_UDR ^ INVERT_MASK;
            if (echo_count)
            {
                --echo_count;
                continue;
            }
            return b;
        }
        flash_poll();
        if (QB_TIFR1 & _BV(OCF1A))
        {
            QB_TIFR1 = _BV(OCF1A);
            timer_event();
        }
    }
}

static void line_send(uint8_t b)
{
    while (!(QB_UCSRA & _BV(QB_UDRE)))
    {
        // Keeps the echoes of a longer answer from overrunning the receiver.
        if (echo_count && (QB_UCSRA & _BV(QB_RXC)))
        {
            (void)QB_UDR;
            --echo_count;
        }
    }
    QB_UDR = b ^ INVERT_MASK;
    echo_count += one_wire;
}

// The host stays quiet after its password frame until it has heard the acknowledgement, so the first
// byte that arrives within a few frame times is this chip's own echo on a one-wire line. A host whose
// listening time ran out before the acknowledgement reached it sends its next frame meanwhile: the
// receiver is drained every quarter frame, so that frame never overruns it.
static void line_acknowledge_password(void)
{
    echo_count = 0;
    one_wire = 0;
    line_send(CONNECT_ACK);
    uint8_t heard = 0;
    for (uint8_t turn = 16; turn; --turn)
    {
        _delay_loop_2(ECHO_WAIT / 16);
        if (QB_UCSRA & _BV(QB_RXC))
        {
            uint8_t b = QB_UDR ^ INVERT_MASK;
            if (!heard)
                one_wire = b == CONNECT_ACK;
            heard = 1;
        }
    }
}
