* KAVREL BASIC, internal ROM bank 2 ($0000-$3FFF): graphics, sound,
* joysticks, light pen, printer and files. Reached from bank 0 through FAR2
* and the entry table at $0010.

        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"
        INCLUDE "keyword_tokens.inc"

        ORG $0000
        FCC "KAVREL"            ; identification
        FCB 1
        SETDP BASIC_DP

        AT B2_DEVICES
        INCLUDE "basic/devices_table.inc"
        AT B2_FILES
        INCLUDE "basic/files_table.inc"
        AT B2_CODE
        INCLUDE "basic/gfx.inc"
        INCLUDE "basic/sound.inc"
        INCLUDE "basic/input.inc"
        INCLUDE "basic/files.inc"

        ASSERT *<=$4000,"bank 2 is full"
