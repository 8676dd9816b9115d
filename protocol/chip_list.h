// Every chip our bootloader is built for, once. Read by the host's device table (names for the
// signatures it lacks), by quarzel-chipsim's chip models, by the firmware build and by the chip test
// matrix (both in CMake, which reads these lines with a regular expression: keep one chip per line and
// the columns in this order). Included with a QUARZEL_CHIP of the includer's own, hence no guard.
//
// mcu        avr-gcc's and simavr's name
// name       as the host shows it
// sig        signature bytes
// flash      bytes of flash
// page       bytes of one flash page
// ram        bytes of SRAM
// bootMin    smallest hardware boot section in bytes (BOOTSZ=3; the others double it), 0: none
// boot       bytes our bootloader takes at the top of the flash (boot section, or the virtual one)
// line       "usart": the hardware USART, two wires; "PB0": a software UART on that pin, one wire
// clock      the board's clock in Hz as the bootloader is built by default
// baud       the default line rate of the build
// fuses      low, high without BOOTSZ and BOOTRST, extended (what chipsim answers to a fuse read)
// clang-format off
//           mcu          name            sig               flash   page ram    bootMin boot  line     clock     baud    fuses
QUARZEL_CHIP(atmega8,     "ATmega8",     0x1E, 0x93, 0x07,   8192,  64,  1024,  256,  1024, "usart", 16000000, 115200, 0xFF, 0xC8, 0xFF)
QUARZEL_CHIP(atmega16,    "ATmega16",    0x1E, 0x94, 0x03,  16384, 128,  1024,  256,  1024, "usart", 16000000, 115200, 0xFF, 0xC8, 0xFF)
QUARZEL_CHIP(atmega32,    "ATmega32",    0x1E, 0x95, 0x02,  32768, 128,  2048,  512,  1024, "usart", 16000000, 115200, 0xFF, 0xC8, 0xFF)
QUARZEL_CHIP(atmega88p,   "ATmega88P",   0x1E, 0x93, 0x0F,   8192,  64,  1024,  256,  1024, "usart", 16000000, 115200, 0xFF, 0xDF, 0xF8)
QUARZEL_CHIP(atmega168p,  "ATmega168P",  0x1E, 0x94, 0x0B,  16384, 128,  1024,  256,  1024, "usart", 16000000, 115200, 0xFF, 0xDF, 0xF8)
QUARZEL_CHIP(atmega328p,  "ATmega328P",  0x1E, 0x95, 0x0F,  32768, 128,  2048,  512,  1024, "usart", 16000000, 115200, 0xFF, 0xD8, 0xFD)
QUARZEL_CHIP(atmega164p,  "ATmega164P",  0x1E, 0x94, 0x0A,  16384, 128,  1024,  256,  1024, "usart", 16000000, 115200, 0xFF, 0xD8, 0xFD)
QUARZEL_CHIP(atmega324p,  "ATmega324P",  0x1E, 0x95, 0x08,  32768, 128,  2048,  512,  1024, "usart", 16000000, 115200, 0xFF, 0xD8, 0xFD)
QUARZEL_CHIP(atmega644p,  "ATmega644P",  0x1E, 0x96, 0x0A,  65536, 256,  4096, 1024,  1024, "usart", 16000000, 115200, 0xFF, 0xD8, 0xFD)
QUARZEL_CHIP(atmega1284p, "ATmega1284P", 0x1E, 0x97, 0x05, 131072, 256, 16384, 1024,  2048, "usart", 16000000, 115200, 0xFF, 0xD8, 0xFD)
QUARZEL_CHIP(atmega1280,  "ATmega1280",  0x1E, 0x97, 0x03, 131072, 256,  8192, 1024,  2048, "usart", 16000000, 115200, 0xFF, 0x98, 0xFD)
QUARZEL_CHIP(atmega2560,  "ATmega2560",  0x1E, 0x98, 0x01, 262144, 256,  8192, 1024,  2048, "usart", 16000000, 115200, 0xFF, 0x98, 0xFD)
QUARZEL_CHIP(attiny2313,  "ATtiny2313",  0x1E, 0x91, 0x0A,   2048,  32,   128,    0,  1024, "usart",  8000000,  38400, 0xE4, 0xDF, 0xFE)
QUARZEL_CHIP(attiny24,    "ATtiny24",    0x1E, 0x91, 0x0B,   2048,  32,   128,    0,  1024, "PB0",    8000000,  57600, 0xE2, 0xDF, 0xFE)
QUARZEL_CHIP(attiny44,    "ATtiny44",    0x1E, 0x92, 0x07,   4096,  64,   256,    0,  1024, "PB0",    8000000,  57600, 0xE2, 0xDF, 0xFE)
QUARZEL_CHIP(attiny84,    "ATtiny84",    0x1E, 0x93, 0x0C,   8192,  64,   512,    0,  1024, "PB0",    8000000,  57600, 0xE2, 0xDF, 0xFE)
QUARZEL_CHIP(attiny25,    "ATtiny25",    0x1E, 0x91, 0x08,   2048,  32,   128,    0,  1024, "PB0",    8000000,  57600, 0xE2, 0xDF, 0xFE)
QUARZEL_CHIP(attiny45,    "ATtiny45",    0x1E, 0x92, 0x06,   4096,  64,   256,    0,  1024, "PB0",    8000000,  57600, 0xE2, 0xDF, 0xFE)
QUARZEL_CHIP(attiny85,    "ATtiny85",    0x1E, 0x93, 0x0B,   8192,  64,   512,    0,  1024, "PB0",    8000000,  57600, 0xE2, 0xDF, 0xFE)
// clang-format on
