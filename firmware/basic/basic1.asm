* KAVREL BASIC, internal ROM bank 1 ($0000-$3FFF): program editing and
* text, PRINT USING, the transcendental functions. Reached from bank 0
* through FAR1 and the entry table at $0010 (basic.inc).

        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"

        ORG $0000
        FCC "KAVREL"            ; identification
        FCB 1
        SETDP BASIC_DP

        AT $0010
