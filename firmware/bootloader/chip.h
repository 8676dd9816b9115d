// One name for each register and bit the bootloader uses, whatever the chip's header calls it: the
// older ATmegas and the ATtinys name their USART without the 0, their watchdog register WDTCR, and
// some lack GPIOR0 or the signature row read.
#pragma once

#include <avr/io.h>

#if defined(UDR0)
#define QB_UDR UDR0
#define QB_UCSRA UCSR0A
#define QB_UCSRB UCSR0B
#define QB_UCSRC UCSR0C
#define QB_UBRRH UBRR0H
#define QB_UBRRL UBRR0L
#define QB_RXC RXC0
#define QB_UDRE UDRE0
#define QB_U2X U2X0
#define QB_RXEN RXEN0
#define QB_TXEN TXEN0
#define QB_UCSRC_8N1 (_BV(UCSZ01) | _BV(UCSZ00))
#elif defined(UDR)
#define QB_UDR UDR
#define QB_UCSRA UCSRA
#define QB_UCSRB UCSRB
#define QB_UCSRC UCSRC
#define QB_UBRRH UBRRH
#define QB_UBRRL UBRRL
#define QB_RXC RXC
#define QB_UDRE UDRE
#define QB_U2X U2X
#define QB_RXEN RXEN
#define QB_TXEN TXEN
#ifdef URSEL
// UCSRC shares its address with UBRRH; URSEL selects it.
#define QB_UCSRC_8N1 (_BV(URSEL) | _BV(UCSZ1) | _BV(UCSZ0))
#else
#define QB_UCSRC_8N1 (_BV(UCSZ1) | _BV(UCSZ0))
#endif
#endif

#ifdef TIFR1
#define QB_TIFR1 TIFR1
#else
#define QB_TIFR1 TIFR
#endif
#ifdef TIFR0
#define QB_TIFR0 TIFR0
#else
#define QB_TIFR0 TIFR
#endif

#ifdef WDTCSR
#define QB_WDT WDTCSR
#else
#define QB_WDT WDTCR
#endif
#ifdef WDCE
#define QB_WDCE WDCE
#else
#define QB_WDCE WDTOE
#endif

#ifdef MCUSR
#define QB_MCUSR MCUSR
#else
#define QB_MCUSR MCUCSR
#endif
// Where the reset cause is left for the application before WDRF is cleared; the older ATmegas have no
// GPIOR0.
#ifdef GPIOR0
#define QB_KEEP_RESET_CAUSE 1
#else
#define QB_KEEP_RESET_CAUSE 0
#endif

// Only the newer ATmegas read their signature row (SIGRD); the others answer with the signature
// of the chip they were built for.
#ifdef SIGRD
#define QB_SIGNATURE_ROW 1
#else
#define QB_SIGNATURE_ROW 0
#endif
