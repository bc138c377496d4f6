* KAVREL BASIC, internal ROM bank 2 ($0000-$3FFF): graphics, sound,
* joysticks, light pen, printer and files, and the functions of numbers
* (SQR SIN COS TAN ATN EXP LOG and ^). Reached from bank 0 through FAR2
* and the entry tables at $0010, $0040 and B2_MATH.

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
        INCLUDE "basic/float.inc"
        INCLUDE "basic/ftrans.inc"

        AT B2_MATH
        JMP ft_sin              ; B2_SIN
        JMP ft_cos              ; B2_COS
        JMP ft_tan              ; B2_TAN
        JMP ft_atn              ; B2_ATN
        JMP ft_exp              ; B2_EXP
        JMP ft_log              ; B2_LOG
        JMP ft_pow              ; B2_POW
        ASSERT *==B2_POW+3,"the functions' table does not match basic.inc"
        ASSERT *<=$4000,"bank 2 is full"
