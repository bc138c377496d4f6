* KAVREL BASIC, internal ROM bank 1 ($0000-$3FFF): program editing and
* text, PRINT USING. Reached from bank 0 through FAR1 and the entry table
* at $0010 (basic.inc).

        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"
        INCLUDE "keyword_tokens.inc"

        ORG $0000
        FCC "KAVREL"            ; identification
        FCB 1
        SETDP BASIC_DP

        AT $0010
        JMP list_lines          ; B1_LIST       (edit.inc)
        JMP store_line          ; B1_STORE      (edit.inc)
        JMP delete_lines        ; B1_DELETE     (edit.inc)
        JMP renum_program       ; B1_RENUM      (edit.inc)
        JMP edit_line           ; B1_EDIT       (editor.inc)
        JMP error_message       ; B1_ERRMSG     (messages.inc)
        JMP print_using         ; B1_USING      (using.inc)
        JMP tokenize_line       ; B1_TOKENIZE   (tokenize.inc)
        JMP fp_parse            ; B1_PARSE      (fptext.inc)
        JMP fp_to_text          ; B1_TOTEXT
        JMP ft_sqr              ; B1_SQR        (fsqr.inc)
        ASSERT *==B1_SQR+3,"the entry table does not match basic.inc"

        INCLUDE "basic/float.inc"
        INCLUDE "basic/fptext.inc"
        INCLUDE "basic/fsqr.inc"
        INCLUDE "basic/tokenize.inc"
        INCLUDE "basic/edit.inc"
        INCLUDE "basic/editor.inc"
        INCLUDE "basic/messages.inc"
        INCLUDE "basic/using.inc"

        ASSERT *<=$4000,"bank 1 is full"
