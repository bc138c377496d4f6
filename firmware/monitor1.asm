* KAVREL open firmware - monitor ROM, bank 1 ($E000-$FFFF).
*
* Holds the second light pen entry and valid processor vectors. A reset
* while this bank is selected goes back to bank 0 through the reset stub,
* which stands at the same address in both banks. Interrupts that arrive
* while a program has selected this bank are simply returned from.

        INCLUDE "include/kavrel.inc"

        ORG $E000
        FCC "KAVREL"
        FCB 1

rti_only
        RTI

* Light pen position, also kept at $60D6 (line) and $60D8 (column).
* X = column, Y = line, C clear; C set when the pen is off the picture.
        AT TRAP_LIGHT_PEN_STORED_AT
light_pen_stored
        FCB TRAP_LIGHT_PEN_STORED,$39

        INCLUDE "include/reset_stub.inc"

        AT $FFF0
        FDB rti_only            ; reserved
        FDB rti_only            ; SWI3
        FDB rti_only            ; SWI2
        FDB rti_only            ; FIRQ
        FDB rti_only            ; IRQ
        FDB rti_only            ; SWI
        FDB rti_only            ; NMI
        FDB reset_stub          ; reset
