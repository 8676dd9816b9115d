// The application of the chip matrix: drives PB1 as soon as it runs, so chipsim reports
// APP RUNNING, and then waits. The same source builds for every chip of the table.
#include <avr/io.h>

int main(void)
{
    DDRB |= _BV(PB1);
    for (;;)
    {
    }
}
