// The line layer as a software UART on one pin (QB_PIN_PORT, QB_PIN_BIT; PB0 on the ATtinys without
// a USART): 8N1, LSB first, idle high, half duplex. The pin is driven like an open-drain output, so
// that host and chip share the wire: a 0 drives it low, a 1 and the idle line release it with the
// pull-up on. The chip does not listen while it sends, so it never hears its own bytes; the host's
// adapter hears both sides. Timer 0 at F_CPU/1024 counts overflows for the start timeout and the
// stall limit. Every delay is counted in cycles; interrupts stay off.
// Included by bootloader.c after its configuration.
#pragma once

#if !defined(QB_PIN_PORT) || !defined(QB_PIN_BIT)
#error "QB_PIN_PORT and QB_PIN_BIT must be given"
#endif

#define QB_CAT2(a, b) a##b
#define QB_CAT(a, b) QB_CAT2(a, b)
#define LINE_PIN QB_CAT(PIN, QB_PIN_PORT)
#define LINE_DDR QB_CAT(DDR, QB_PIN_PORT)
#define LINE_PORT QB_CAT(PORT, QB_PIN_PORT)

register uint8_t ticks asm("r4"); // timer 0 overflows until the running time limit

// Timer 0 overflows every 262144 cycles (256 steps of 1024).
#define OVERFLOWS(ms) (((ms) * (F_CPU / 1000UL) + 262143UL) / 262144UL)
#if OVERFLOWS(QB_START_TIMEOUT_MS) > 255 || OVERFLOWS(STALL_MS) > 255
#error "the start timeout or the stall limit is too long for timer 0 at this F_CPU"
#endif

#define BIT_CYCLES ((F_CPU + BAUD / 2) / BAUD)

// Receiving: a bit takes 3 * RX_TURNS + RX_NOPS + 7 cycles; the first sample comes RX_FIRST + 5
// cycles after the poll that saw the start bit, which sees it 1 to 7 cycles after its edge: the
// middle of bit 0, 1.5 bit times after the edge.
#define RX_TURNS ((BIT_CYCLES - 7) / 3)
#define RX_NOPS ((BIT_CYCLES - 7) % 3)
#define RX_FIRST (3 * BIT_CYCLES / 2 - 9)
#define RX_FIRST_TURNS (RX_FIRST / 3)
#define RX_FIRST_NOPS (RX_FIRST % 3)
// Sending: a bit takes 3 * TX_TURNS + TX_NOPS + 13 cycles.
#define TX_TURNS ((BIT_CYCLES - 13) / 3)
#define TX_NOPS ((BIT_CYCLES - 13) % 3)
#if TX_TURNS < 1 || RX_FIRST_TURNS > 255
#error "BAUD does not suit the software UART at this F_CPU"
#endif
// An answer starts no earlier than one bit time after the host's stop bit began. Receiving ends in
// the middle of the last data bit, and the stop bit may begin half a bit later (after a data bit 1,
// which keeps the line high meanwhile): so once the line is high, an answer waits 1.5 bit times, in
// turns of _delay_loop_2 (four cycles each).
#define GUARD_TURNS ((3UL * BIT_CYCLES / 2UL + 3UL) / 4UL)

static inline void line_init(void)
{
    // Released with the pull-up on (direction first, so the pin never drives high).
    LINE_DDR &= ~_BV(QB_PIN_BIT);
    LINE_PORT |= _BV(QB_PIN_BIT);

    TCCR0A = 0;
    TCNT0 = 0;
    QB_TIFR0 = _BV(TOV0);
    TCCR0B = _BV(CS02) | _BV(CS00);
    ticks = OVERFLOWS(QB_START_TIMEOUT_MS);
}

// The pin and timer 0 as a reset leaves them.
static inline void line_off(void)
{
    LINE_PORT &= ~_BV(QB_PIN_BIT);
    TCCR0B = 0;
    TCNT0 = 0;
    QB_TIFR0 = 0xFF;
}

// A transfer counts its stall time from each byte.
static inline void timer_restart(void)
{
    TCNT0 = 0;
    QB_TIFR0 = _BV(TOV0);
    ticks = OVERFLOWS(STALL_MS);
}

static inline void timer_stall(void) {}

// Waits for a start bit and samples the byte in the middle of each bit; returns when its last data bit
// is sampled, with the byte in the low half. Returns with a non-zero high half instead when the
// timer's overflows ran out first. The previous byte's last data bit may still be on the line: a
// start bit counts only once the line was high.
static inline uint16_t pin_receive(void)
{
    uint16_t r;
    uint8_t n;
    __asm__ __volatile__(
        "0:   sbic %[pin], %[bit]\n\t"
        "     rjmp 1f\n\t"
        "     in   %B[r], %[tifr]\n\t"
        "     sbrs %B[r], %[tov]\n\t"
        "     rjmp 0b\n\t"
        "     out  %[tifr], %B[r]\n\t"
        "     dec  %[ticks]\n\t"
        "     brne 0b\n\t"
        "     rjmp 9f\n\t"
        "1:   sbis %[pin], %[bit]\n\t"
        "     rjmp 3f\n\t"
        "     in   %B[r], %[tifr]\n\t"
        "     sbrs %B[r], %[tov]\n\t"
        "     rjmp 1b\n\t"
        "     out  %[tifr], %B[r]\n\t"
        "     dec  %[ticks]\n\t"
        "     brne 1b\n\t"
        "     rjmp 9f\n\t"
        "3:   ldi  %A[r], 0x80\n\t" // a marker bit: out at the eighth shift
        "     ldi  %[n], %[first_turns]\n\t"
        "4:   dec  %[n]\n\t"
        "     brne 4b\n\t"
        "     .rept %[first_nops]\n\t"
        "     nop\n\t"
        "     .endr\n\t"
        "5:   clc\n\t"
        "     sbic %[pin], %[bit]\n\t"
        "     sec\n\t"
        "     ror  %A[r]\n\t"
        "     brcs 8f\n\t"
        "     ldi  %[n], %[turns]\n\t"
        "6:   dec  %[n]\n\t"
        "     brne 6b\n\t"
        "     .rept %[nops]\n\t"
        "     nop\n\t"
        "     .endr\n\t"
        "     rjmp 5b\n\t"
        "8:   clr  %B[r]\n\t"
        "9:\n\t"
        : [r] "=&d"(r), [n] "=&d"(n), [ticks] "+r"(ticks)
        : [pin] "I"(_SFR_IO_ADDR(LINE_PIN)), [bit] "I"(QB_PIN_BIT), [tifr] "I"(_SFR_IO_ADDR(QB_TIFR0)),
          [tov] "I"(TOV0), [first_turns] "M"(RX_FIRST_TURNS), [first_nops] "M"(RX_FIRST_NOPS),
          [turns] "M"(RX_TURNS), [nops] "M"(RX_NOPS));
    return r;
}

static uint8_t line_receive(void)
{
    for (;;)
    {
        uint16_t r = pin_receive();
        if (!(r >> 8))
            return (uint8_t)r ^ INVERT_MASK;
        timer_event();
    }
}

// Start bit, eight data bits from the carry (a 1 shifted in behind them gives the stop bit). Either
// branch changes the line five cycles into the bit: a 0 with the pull-up off before the pin drives,
// a 1 with the pin released before the pull-up comes on. It returns as the stop bit begins: the host
// may answer from the middle of the stop bit on, so the chip must be listening by then. The next
// byte from here waits for the guard time, which keeps the stop bit longer than a bit time.
static void line_send(uint8_t b)
{
    while (!(LINE_PIN & _BV(QB_PIN_BIT)))
    {
    }
    _delay_loop_2(GUARD_TURNS);
    b ^= INVERT_MASK;
    uint8_t n, bits;
    __asm__ __volatile__("     ldi  %[bits], 10\n\t"
                         "     clc\n\t"
                         "1:   brcs 2f\n\t"
                         "     cbi  %[port], %[bit]\n\t"
                         "     sbi  %[ddr], %[bit]\n\t"
                         "     rjmp 3f\n\t"
                         "2:   nop\n\t"
                         "     cbi  %[ddr], %[bit]\n\t"
                         "     sbi  %[port], %[bit]\n\t"
                         "3:   dec  %[bits]\n\t"
                         "     breq 5f\n\t"
                         "     ldi  %[n], %[turns]\n\t"
                         "4:   dec  %[n]\n\t"
                         "     brne 4b\n\t"
                         "     .rept %[nops]\n\t"
                         "     nop\n\t"
                         "     .endr\n\t"
                         "     sec\n\t"
                         "     ror  %[b]\n\t"
                         "     rjmp 1b\n\t"
                         "5:\n\t"
                         : [b] "+r"(b), [n] "=&d"(n), [bits] "=&d"(bits)
                         : [port] "I"(_SFR_IO_ADDR(LINE_PORT)), [ddr] "I"(_SFR_IO_ADDR(LINE_DDR)),
                           [bit] "I"(QB_PIN_BIT), [turns] "M"(TX_TURNS), [nops] "M"(TX_NOPS));
}

// The chip never hears itself on this line: nothing to detect.
static inline void line_acknowledge_password(void)
{
    line_send(CONNECT_ACK);
}
