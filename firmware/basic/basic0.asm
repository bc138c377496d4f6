* KAVREL BASIC, internal ROM bank 0 ($0000-$3FFF): the interpreter.
* What the BASIC banks share is in basic.inc.

        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"

        ORG $0000
        FCC "KAVREL"            ; identification
        FCB 1
        SETDP BASIC_DP

        AT B0_COLD
cold_start
        LDX #.banner
        JSR K_PUTS
        JSR K_GETC
        JMP K_MENU
.banner FCB CH_CLS
        FCC "KAVREL BASIC",CH_CR,CH_DOWN,0
