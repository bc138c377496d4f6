* KAVREL open firmware - monitor ROM, bank 0 ($E000-$FFFF).
*
* The kernel: reset, timer interrupt, console, keyboard, sound, the
* entries of the disk, printer, light pen and tape services, the kernel
* entry table at $E800, and the machine-code monitor.
*
* The services' fixed places are pinned with AT; the code between them is
* laid out so that every piece fits its gap.

        INCLUDE "include/kavrel.inc"

* ======================================================== $E000-$E009
        ORG $E000
        FCC "KAVREL"            ; identification
        FCB 1                   ; firmware version

* ======================================================== $E00A: format a face
* Formats the face of unit $6049. Every unit but 4 reaches the format
* service at $E4C8, which returns with every register restored: the outcome
* is in $604E alone (0 = done).
        AT $E00A
format_face
        PSHS U,Y,X,DP,B,A,CC
        CLR DISK_STATUS
        LDA DISK_UNIT
        CMPA #4
        LBNE format_trap
        LDA #$34                ; there is no unit 4: bad unit
        STA DISK_STATUS
        PULS CC,A,B,DP,X,Y,U,PC

* Disk command (kernel entry): $6048 = 1 read a sector, 2 write a sector,
* 3 format the face of unit $6049; unit, track, sector and buffer in
* $6049-$6050. C set on error, with the error number minus one in $604E.
disk_command
        PSHS A
        CLR DISK_STATUS
        LDA DISK_CMD
        CMPA #1
        BEQ .read
        CMPA #2
        BEQ .write
        CMPA #3
        BEQ .format
.bad    LDA #$34                ; unknown command or unit: bad parameter
        STA DISK_STATUS
        ORCC #1
        PULS A,PC
.read   ANDCC #$FE
        JSR read_sector
        PULS A,PC
.write  ANDCC #$FE
        JSR write_sector
        PULS A,PC
.format LDA DISK_UNIT
        CMPA #3
        BHI .bad
        JSR format_face
        TST DISK_STATUS
        BNE .failed
        ANDCC #$FE
        PULS A,PC
.failed ORCC #1
        PULS A,PC

* Chooses what the cartridge window shows: bank A (0..3) of the internal
* ROM when B is not 0, of the memo cartridge when B is 0. Runs from here,
* never from the window it switches.
set_bank
        PSHS D,X
        ANDA #3
        STA SYS_ROMBANK
        CLR IO_CART_RAM
        LDA IO_SYSTEM
        ANDA #~SYS_INTERNAL&$FF
        TSTB
        BEQ .cart
        ORA #SYS_INTERNAL
.cart   STA IO_SYSTEM
        LDX #0
        LDB SYS_ROMBANK
        ABX
        STB ,X                  ; a write at $000n selects bank n
        PULS D,X,PC

* Tape byte (kernel entry): A = 1 reads a byte into A; any other A writes
* the byte in B, through bank 3's tape routine.
tape_byte
        PSHS X
        LDX #B3_TAPE
        BSR call_bank3
        PULS X,PC

* Calls the routine at X in internal ROM bank 3 with A and B as given, then
* gives the cartridge window back as it was (kernel entry). A, B and CC
* come back from the routine.
call_bank3
        PSHS D
        LDA SYS_ROMBANK
        LDB IO_SYSTEM
        PSHS D
        LDA IO_CART_RAM
        PSHS A                  ; 0,S $E7E6  1,S bank  2,S $E7C3  3,S D
        LDA #3
        LDB #1
        BSR set_bank
        LDD 3,S
        JSR ,X
        PSHS CC,D               ; 0,S CC  1,S D  3,S $E7E6  4,S bank  5,S $E7C3
        LDA 4,S
        LDB 5,S
        ANDB #SYS_INTERNAL
        BSR set_bank
        LDB 5,S
        STB IO_SYSTEM
        LDB 3,S
        STB IO_CART_RAM
        PULS CC,D
        LEAS 5,S
        RTS

* Print the byte in B (kernel entry). C set when it was not printed.
print_byte
        ORCC #1                 ; stays set if the printer takes nothing
        JMP printer_trap

* ======================================================== $E177: write a sector
        AT TRAP_DISK_WRITE_AT
write_sector
        FCB TRAP_DISK_WRITE,$39

* Cold and warm start.
reset_main
        ORCC #$50
        LDS #SYS_STACK
        LDA #SYS_INTERNAL
        STA IO_SYSTEM
        CLR IO_CART_RAM
        LDA #2
        STA IO_DATA_BANK
        LDA #$10
        STA IO_MAP_CTL          ; data window from $E7E5: RAM bank 2
        CLRA
        TFR A,DP
* the timer: 2500 counts of 8 cycles, 50 interrupts a second
        LDD #2500
        STA IO_TIMER_HI
        STB IO_TIMER_LO
        LDA #$05
        STA IO_TIMER_CTL        ; load the count and hold it
        LDA #$04
        STA IO_TIMER_CTL        ; count
* game port: six output lines to the sound converter, direction lines in
        CLR IO_SOUND_CTL
        LDA #$3F
        STA IO_SOUND
        LDA #$04
        STA IO_SOUND_CTL
        CLR IO_SOUND
        CLR IO_JOY_CTL
        CLR IO_JOY_DIR
        LDA #$04
        STA IO_JOY_CTL
* the work area; the language survives a warm start, and after a cold
* start bank 3's initialisation takes the one power-on wrote
        LDD SYS_MAGIC
        CMPD #$4B56
        BEQ .warm
        LDA #LANG_UNSET
        STA SYS_LANG
        LDD #$4B56
        STD SYS_MAGIC
        BRA .lang
.warm   LDA SYS_LANG
        ANDA #1
        STA SYS_LANG
.lang   CLR SYS_ROMBANK
        LDD #0
        STD SYS_TICKS
        CLR CUR_ON
        CLR CUR_SHOWN
        CLR CUR_HIDDEN
        CLR CON_BUSY
        CLR CON_ESC
        LDA #1
        STA KEY_CLICK
        STA KEY_POLL
        CLR KEY_HEAD
        CLR KEY_TAIL
        CLR KEY_WAIT
        LDX #rti_only
        STX IRQ_HOOK
        CLR DATE_OK
        CLR MON_CAN_GO
        JSR mon_clear_regs
        JSR display_defaults
        LDD #WHITE*256+BLUE
        JSR colour
        JSR cls
* the date, set by bank 3's initialisation routine
        LDA #3
        LDB #1
        JSR set_bank
        JSR B3_INIT
        ANDCC #$AF
        JMP menu

* Back to the start screen (kernel entry).
menu
        LDS #SYS_STACK
        ANDCC #$AF
        JSR display_defaults
        LDA #3
        LDB #1
        JSR set_bank
        JMP B3_MENU

* The default display: mode 0, page 0, blue border, the usual colours.
display_defaults
        PSHS D,X
        CLR IO_MODE
        LDA #BLUE
        STA IO_PAGE
        CLR IO_PAL_INDEX
        LDX #palette
        LDB #32
.loop   LDA ,X+
        STA IO_PAL_DATA
        DECB
        BNE .loop
        PULS D,X,PC

* Two bytes per colour: green << 4 | red, then blue.
palette
        FCB $00,$00             ; 0 black
        FCB $0F,$00             ; 1 red
        FCB $F0,$00             ; 2 green
        FCB $FF,$00             ; 3 yellow
        FCB $00,$0F             ; 4 blue
        FCB $0F,$0F             ; 5 magenta
        FCB $F0,$0F             ; 6 cyan
        FCB $FF,$0F             ; 7 white
        FCB $77,$07             ; 8 grey
        FCB $7F,$07             ; 9 light red
        FCB $F7,$07             ; 10 light green
        FCB $FF,$07             ; 11 light yellow
        FCB $77,$0F             ; 12 light blue
        FCB $7F,$0F             ; 13 light magenta
        FCB $F7,$0F             ; 14 light cyan
        FCB $6F,$00             ; 15 orange

* Timer interrupt: counts ticks, takes the keys into the key buffer and
* blinks the cursor while a key is awaited, unless the console is drawing.
* Ends through IRQ_HOOK.
irq_handler
        LDX SYS_TICKS
        LEAX 1,X
        STX SYS_TICKS
        LDA KEY_POLL
        BEQ .blink
        JSR key_poll
.blink
        LDA CUR_ON
        BEQ .done
        LDA CON_BUSY
        BNE .done
        DEC CUR_COUNT
        BNE .done
        LDA #25
        STA CUR_COUNT
        JSR cursor_flip
.done   JMP [IRQ_HOOK]

rti_only
        RTI

* Inverts the cell under the cursor.
cursor_flip
        PSHS D,X
        JSR cell_address
        LDA IO_SYSTEM
        PSHS A
        ORA #SYS_VIDEO_HALF
        STA IO_SYSTEM
        LDB #8
.loop   COM ,X
        LEAX 40,X
        DECB
        BNE .loop
        PULS A
        STA IO_SYSTEM
        COM CUR_SHOWN
        PULS D,X,PC

* X = video address of the cursor's cell (its top pixel line).
cell_address
        PSHS B
        LDB CON_ROW
        ASLB
        LDX #row_address
        LDX B,X
        LDB CON_COL
        ABX
        PULS B,PC

* ======================================================== $E3A7: read a sector
        AT TRAP_DISK_READ_AT
read_sector
        FCB TRAP_DISK_READ,$39

* Key in (kernel entry): waits for a key with a blinking cursor; A = key.
getc
        BSR inkey
        BCS .got
        TST CUR_HIDDEN
        BNE .hidden_wait
        INC CON_BUSY
        LDA #1
        STA CUR_ON
        TST CUR_SHOWN
        BNE .shown
        JSR cursor_flip
.shown  LDA #25
        STA CUR_COUNT
        DEC CON_BUSY
        INC KEY_WAIT
.wait   BSR inkey
        BCC .wait
        CLR KEY_WAIT
        PSHS A
        INC CON_BUSY
        CLR CUR_ON
        TST CUR_SHOWN
        BEQ .hidden
        JSR cursor_flip
.hidden DEC CON_BUSY
        PULS A
        ORCC #1
.got    RTS
.hidden_wait
        INC KEY_WAIT
.hwait  BSR inkey
        BCC .hwait
        CLR KEY_WAIT
        RTS

* The key buffer is filled by the timer interrupt while KEY_POLL is set;
* the routines below fill it themselves when the interrupt cannot (I set,
* or KEY_POLL clear), so that the buffer always has one filler and no
* interrupt is masked while a key is awaited (a timer interrupt arriving
* while I is set is lost).

* A = the next key and C set, or A = 0 and C clear (kernel entry).
inkey
        BSR key_peek
        BCC .none
        PSHS B
        LDB KEY_TAIL
        INCB
        ANDB #KEY_BUF_MASK
        STB KEY_TAIL
        PULS B
        BSR key_click
        ORCC #1
.none   RTS

* Key test (kernel entry): C set when a key waits; the key stays.
ktst
        PSHS A
        BSR key_peek
        PULS A,PC

* A = the next key, which stays in the buffer, and C set; A = 0 and C
* clear when there is none.
key_peek
        PSHS B,X
        TFR CC,B
        BITB #$10
        BNE .poll
        TST KEY_POLL
        BNE .look
.poll   BSR key_poll
.look   LDB KEY_TAIL
        CMPB KEY_HEAD
        BEQ .none
        LDX #KEY_BUF
        LDA B,X
        PULS B,X
        ORCC #1
        RTS
.none   PULS B,X
        CLRA
        RTS

* Moves the keys waiting in the keyboard registers into the key buffer:
* each read of $E7DF offers the next key that the keyboard kept, so one
* call takes every key typed since the last. While the buffer is full the
* key stays in the registers.
key_poll
.next   LDA IO_KEY_READY
        BEQ .done
        LDB KEY_HEAD
        INCB
        ANDB #KEY_BUF_MASK
        CMPB KEY_TAIL
        BEQ .done
        LDA IO_KEY_CODE
        LDX #KEY_BUF
        PSHS B
        LDB KEY_HEAD
        STA B,X
        PULS B
        STB KEY_HEAD
        BRA .next
.done   RTS

key_click
        TST KEY_CLICK
        BEQ .off
        PSHS B,X
        LDB #6
        LDX #40
        BSR tone
        PULS B,X
.off    RTS

* Short tone (kernel entry).
beep
        PSHS B,X
        LDB #200
        LDX #60
        BSR tone
        PULS B,X,PC

* B half periods of a square wave through the sound converter, X delay
* loops (8 cycles each) per half period.
tone
        PSHS D,X,Y
        TFR X,Y
        CLRA
.half   EORA #$30
        STA IO_SOUND
        LEAX ,Y
.delay  LEAX -1,X
        BNE .delay
        DECB
        BNE .half
        CLR IO_SOUND
        PULS D,X,Y,PC

* ======================================================== $E4C8: format service
        AT TRAP_DISK_FORMAT_AT
format_trap
        FCB TRAP_DISK_FORMAT
        PULS CC,A,B,DP,X,Y,U,PC

* Character out (kernel entry): draws A or obeys it.
*   $07 tone, $08 left, $09 right, $0A down, $0B up, $0C clear the screen,
*   $0D start of the next line, $1E home, $1B c colour (c = $40+n text
*   colour n, $50+n background n), $1F r c cursor to row r-$40 column c-$40.
putc
        PSHS D,X,Y,U
        LDB IO_SYSTEM
        PSHS B
        INC CON_BUSY
        TST CUR_SHOWN
        BEQ .go
        JSR cursor_flip
.go     BSR putc_do
        DEC CON_BUSY
        PULS B
        STB IO_SYSTEM
        PULS D,X,Y,U,PC

putc_do
        LDB CON_ESC
        BNE escape
        CMPA #$20
        BLO control
        CMPA #$7F
        BHS .high
        SUBA #$20
        JMP draw_glyph
.high   JSR glyph_index
        BCS .none
        JMP draw_glyph
.none   RTS

control
        LDX #control_table
.find   LDB ,X
        BEQ .none
        CMPA ,X
        BEQ .found
        LEAX 3,X
        BRA .find
.found  JMP [1,X]
.none   RTS

control_table
        FCB CH_BELL
        FDB beep
        FCB CH_LEFT
        FDB cursor_left
        FCB CH_RIGHT
        FDB cursor_right
        FCB CH_DOWN
        FDB line_down
        FCB CH_UP
        FDB cursor_up
        FCB CH_CLS
        FDB cls_do
        FCB CH_CR
        FDB new_line
        FCB CH_HOME
        FDB home
        FCB CH_ESC
        FDB escape_start
        FCB CH_LOCATE
        FDB locate_start
        FCB 0

escape_start
        LDA #1
        STA CON_ESC
        RTS
locate_start
        LDA #2
        STA CON_ESC
        RTS

* The byte after $1B or $1F.
escape
        CLR CON_ESC
        CMPB #2
        BEQ .row
        CMPB #3
        BEQ .col
        SUBA #$40               ; after $1B: colours
        BLO .done
        CMPA #$10
        BLO .fg
        SUBA #$10
        CMPA #$10
        BHS .done
        STA CON_BG
        JMP make_attr
.fg     STA CON_FG
        JMP make_attr
.row    SUBA #$40
        BLO .row0
        CMPA #24
        BLS .rowok
        LDA #24
        BRA .rowok
.row0   CLRA
.rowok  STA CON_ESCARG
        LDA #3
        STA CON_ESC
.done   RTS
.col    SUBA #$40
        BLO .col0
        CMPA #39
        BLS .colok
        LDA #39
        BRA .colok
.col0   CLRA
.colok  STA CON_COL
        LDB CON_ESCARG
        STB CON_ROW
        LDX #CON_LINK           ; a placed cursor starts its row anew
        CLR B,X
        RTS

cursor_left
        LDA CON_COL
        BEQ .up
        DEC CON_COL
        RTS
.up     LDA CON_ROW
        BEQ .done
        DEC CON_ROW
        LDA #39
        STA CON_COL
.done   RTS

cursor_right
        INC CON_COL
        LDA CON_COL
        CMPA #40
        BLO .done
        CLR CON_COL
        BRA line_down
.done   RTS

cursor_up
        LDA CON_ROW
        BEQ .done
        DEC CON_ROW
.done   RTS

home
        CLR CON_ROW
        CLR CON_COL
        CLR CON_LINK
        RTS

* $0D: the next row starts a logical line of its own.
new_line
        CLR CON_COL
        BSR line_down
        LDB CON_ROW
        LDX #CON_LINK
        CLR B,X
        RTS

line_down
        LDA CON_ROW
        CMPA #24
        LBHS scroll
        INC CON_ROW
        RTS

* A = glyph number of character A, C clear; C set when the font has none.
glyph_index
        CMPA #$20
        BLO .none
        CMPA #$7F
        BLO .ascii
        CMPA #$80
        BLO .none
        CMPA #FONT_LAST
        BHI .none
        SUBA #$80-95
        ANDCC #$FE
        RTS
.ascii  SUBA #$20
        ANDCC #$FE
        RTS
.none   ORCC #1
        RTS

* Glyph address (kernel entry): X = the 8 bytes of character A, top line
* first, C clear; C set when the font has no glyph for it.
glyph_address
        PSHS D
        BSR glyph_index
        BCS .none
        LDB #8
        MUL
        ADDD #font
        TFR D,X
        PULS D
        ANDCC #$FE
        RTS
.none   PULS D
        ORCC #1
        RTS

* Clear the screen (kernel entry).
cls
        PSHS A
        LDA #CH_CLS
        JSR putc
        PULS A,PC

* The colour byte of the cells from CON_FG and CON_BG: colours 0-7 are
* chosen with bit 6 (text) or bit 7 (background) set, 8-15 with it clear.
make_attr
        PSHS D
        LDA CON_BG
        ANDA #7
        PSHS A
        LDB CON_FG
        ANDB #7
        ASLB
        ASLB
        ASLB
        ORB ,S+
        LDA CON_FG
        CMPA #8
        BHS .fglight
        ORB #$40
.fglight
        LDA CON_BG
        CMPA #8
        BHS .bglight
        ORB #$80
.bglight
        STB CON_ATTR
        PULS D,PC

* Colours (kernel entry): text colour A, background B (0..15).
colour
        PSHS D
        ANDA #15
        STA CON_FG
        ANDB #15
        STB CON_BG
        BSR make_attr
        PULS D,PC

* Cursor to row A (0..24), column B (0..39) (kernel entry).
locate
        PSHS D
        INC CON_BUSY
        TST CUR_SHOWN
        BEQ .go
        JSR cursor_flip
.go     CMPA #24
        BLS .row
        LDA #24
.row    CMPB #39
        BLS .col
        LDB #39
.col    STA CON_ROW
        STB CON_COL
        PSHS X
        LDX #CON_LINK           ; a placed cursor starts its row anew
        CLR A,X
        PULS X
        DEC CON_BUSY
        PULS D,PC

        ASSERT *<=$E7C0,"the code runs into the I/O page"

* ======================================================== $E800: kernel entries
        ORG $E800
        ASSERT *==K_PUTC
        JMP putc
        ASSERT *==K_GETC
        JMP getc
        ASSERT *==K_KTST
        JMP ktst
        ASSERT *==K_DISK
        JMP disk_command
        ASSERT *==K_PRINT
        JMP print_byte
        ASSERT *==K_LPEN
        JMP light_pen
        ASSERT *==K_TAPE
        JMP tape_byte
        ASSERT *==K_LPBUTTON
        JMP light_pen_button
        ASSERT *==K_PUTS
        JMP puts
        ASSERT *==K_PUTHEX
        JMP puthex
        ASSERT *==K_INKEY
        JMP inkey
        ASSERT *==K_GETLINE
        JMP getline
        ASSERT *==K_CLS
        JMP cls
        ASSERT *==K_LOCATE
        JMP locate
        ASSERT *==K_COLOUR
        JMP colour
        ASSERT *==K_BEEP
        JMP beep
        ASSERT *==K_MONITOR
        JMP monitor
        ASSERT *==K_MENU
        JMP menu
        ASSERT *==K_RESET
        JMP reset_main
        ASSERT *==K_PUTHEX4
        JMP puthex4
        ASSERT *==K_SETBANK
        JMP set_bank
        ASSERT *==K_GLYPH
        JMP glyph_address
        ASSERT *==K_PUTS_LANG
        JMP puts_lang
        ASSERT *==K_CALL3
        JMP call_bank3
        ASSERT *==K_CART_CHECK
        JMP cart_check
        ASSERT *==K_CART_START
        JMP cart_start
        ASSERT *==K_PUTDEC
        JMP putdec
        ASSERT *==K_BASIC
        JMP basic_start

* ======================================================== memo cartridge
* C clear when bank 0 of the memo cartridge ends with a valid header: a
* name at $3FE0 (up to 24 characters, ended by $04 or $00), the 16-bit
* sum of $3FE0-$3FFB at $3FFC, the start address at $3FFE. The name goes
* to CART_NAME and CART_OK says the outcome. The cartridge window is given
* back as it was.
cart_check
        PSHS D,X,Y,U
        LDA SYS_ROMBANK
        LDB IO_SYSTEM
        PSHS D
        LDA IO_CART_RAM
        PSHS A
        CLR CART_OK
        CLR CART_NAME
        CLRA
        CLRB
        JSR set_bank
        LDX #$3FE0
        LDY #0
.sum    LDB ,X+
        CLRA
        LEAY D,Y
        CMPX #$3FFC
        BNE .sum
        CMPY $3FFC
        BNE .done
        LDX #$3FE0
        LDU #CART_NAME
        LDB #24
.name   LDA ,X+
        BEQ .end
        CMPA #$04
        BEQ .end
        CMPA #$20
        BLO .bad
        CMPA #$7F
        BEQ .bad
        STA ,U+
        DECB
        BNE .name
.end    CLR ,U
        TST CART_NAME
        BEQ .done
        LDA #1
        STA CART_OK
        BRA .done
.bad    CLR CART_NAME
.done   LDA 1,S
        LDB 2,S
        ANDB #SYS_INTERNAL
        JSR set_bank
        LDB 2,S
        STB IO_SYSTEM
        LDB ,S
        STB IO_CART_RAM
        LEAS 3,S
        TST CART_OK
        BEQ .invalid
        ANDCC #$FE
        PULS D,X,Y,U,PC
.invalid
        ORCC #1
        PULS D,X,Y,U,PC

* Starts the memo cartridge at the address its header gives.
* Starts BASIC from internal ROM bank 0 (kernel entry); it never returns.
basic_start
        ORCC #$50
        LDS #SYS_STACK
        JSR display_defaults
        CLRA
        LDB #1
        JSR set_bank
        ANDCC #$AF
        JMP BASIC_COLD

cart_start
        LDS #SYS_STACK
        JSR display_defaults
        CLRA
        CLRB
        JSR set_bank
        JMP [$3FFE]

* D in decimal, without leading zeroes (kernel entry).
putdec
        PSHS D,X,Y
        LDX #.powers
        CLR ,-S                 ; 0,S: a digit has been printed
.power  LDY ,X++
        BEQ .last
        PSHS Y
        LDY #0
.count  CMPD ,S
        BLO .digit
        SUBD ,S
        LEAY 1,Y
        BRA .count
.digit  LEAS 2,S
        PSHS D
        TFR Y,D
        TSTB
        BNE .show
        TST 2,S
        BEQ .skip
.show   ADDB #'0'
        TFR B,A
        JSR putc
        INC 2,S
.skip   PULS D
        BRA .power
.last   ADDB #'0'
        TFR B,A
        JSR putc
        LEAS 1,S
        PULS D,X,Y,PC
.powers FDB 10000,1000,100,10,0

* ======================================================== the monitor
MON_LINE_MAX    EQU 76           ; two screen rows with the prompt

* Enter the machine-code monitor (kernel entry).
monitor
        SWI
        JMP menu

* A program started by G returns here with RTS.
mon_return
        SWI
        JMP menu

* SWI: keeps the interrupted program's registers and enters the monitor.
swi_handler
        TFR S,X
        LDU #REG_CC
        LDB #12
.copy   LDA ,X+
        STA ,U+
        DECB
        BNE .copy
        STX REG_S               ; S as it was before the SWI
        LDS #MON_STACK
        LDA REG_CC
        ANDA #$7F               ; E only said how the frame was stacked
        STA REG_CC
        CLRA
        TFR A,DP
        ANDCC #$AF
        JSR display_defaults
        LDX REG_PC
        CMPX #monitor+1
        BEQ .entry
        CMPX #mon_return+1
        BEQ .ended
        LDA #1                  ; a breakpoint: G goes on after the SWI
        STA MON_CAN_GO
        JSR new_line_if
        LDX #msg_break
        JSR puts_lang
        LDD REG_PC
        SUBD #1
        JSR puthex4
        LDA #CH_CR
        JSR putc
        JSR show_regs
        BRA mon_loop
.ended  CLR MON_CAN_GO
        LDD MON_GO              ; the program that ended
        STD REG_PC
        JSR new_line_if
        LDX #msg_ended
        JSR puts_lang
        LDA #CH_CR
        JSR putc
        JSR show_regs
        BRA mon_loop
.entry  CLR MON_CAN_GO
        JSR mon_clear_regs
        LDD #WHITE*256+BLUE
        JSR colour
        JSR cls
        LDX #msg_banner
        JSR puts_lang
        LDA #CH_CR
        JSR putc

* The command loop.
mon_loop
        LDS #MON_STACK
        JSR new_line_if
        LDA #'>'
        JSR putc
        LDA #' '
        JSR putc
        LDX #LINE_BUF
        LDB #MON_LINE_MAX
        JSR getline
        PSHS CC
        LDA #CH_CR
        JSR putc
        PULS CC
        BCS mon_loop
        BSR mon_command
        BRA mon_loop

mon_command
        LDX #LINE_BUF
        JSR skip_spaces
        LDA ,X+
        BEQ .empty
        JSR upper
        LDY #command_table
.find   LDB ,Y
        BEQ .unknown
        CMPA ,Y
        BEQ .found
        LEAY 3,Y
        BRA .find
.found  JMP [1,Y]
.unknown
        LDX #msg_unknown
        JMP mon_error
.empty  RTS

command_table
        FCB 'D'
        FDB cmd_dump
        FCB 'M'
        FDB cmd_modify
        FCB 'F'
        FDB cmd_fill
        FCB 'G'
        FDB cmd_go
        FCB 'R'
        FDB cmd_regs
        FCB 'H'
        FDB cmd_help
        FCB '?'
        FDB cmd_help
        FCB 'C'
        FDB cmd_clear
        FCB 'Q'
        FDB menu
        FCB 'L'
        FDB cmd_load
        FCB 'S'
        FDB cmd_save
        FCB 'I'
        FDB cmd_directory
        FCB 'X'
        FDB cmd_delete
        FCB 'B'
        FDB cmd_boot
        FCB 0

* Registers shown before anything has run.
mon_clear_regs
        PSHS B,X
        LDX #REG_CC
        LDB #14
.clear  CLR ,X+
        DECB
        BNE .clear
        LDX #SYS_STACK
        STX REG_S
        LDX #USER_RAM
        STX REG_PC
        STX MON_ADDR
        PULS B,X,PC

* D [address [end]]: 16 lines of 8 bytes, or up to the line holding end.
cmd_dump
        JSR arg_hex
        BCS .lines16
        STD MON_ADDR
        JSR arg_hex
        BCS .lines16
        STD MON_TMP
        JSR arg_end
        LDD MON_TMP
        SUBD MON_ADDR
        BLO .order
        LSRA
        RORB
        LSRA
        RORB
        LSRA
        RORB
        ADDD #1
        BRA .go
.order  LDX #msg_order
        JMP mon_error
.lines16
        JSR arg_end
        LDD #16
.go     STD MON_TMP+2
.line   JSR dump_line
        JSR mon_pause
        BCS .stop
        LDD MON_TMP+2
        SUBD #1
        STD MON_TMP+2
        BNE .line
.stop   RTS

* "AAAA bb bb bb bb bb bb bb bb cccccccc" for the 8 bytes at MON_ADDR.
dump_line
        LDD MON_ADDR
        JSR puthex4
        LDA #' '
        JSR putc
        LDX MON_ADDR
        LDB #8
.hex    LDA ,X+
        JSR puthex
        LDA #' '
        JSR putc
        DECB
        BNE .hex
        LDX MON_ADDR
        LDB #8
.text   LDA ,X+
        CMPA #$20
        BLO .dot
        CMPA #$7E
        BLS .show
.dot    LDA #'.'
.show   JSR putc
        DECB
        BNE .text
        STX MON_ADDR
        LDA #CH_CR
        JMP putc

* During a listing: C set when STOP was typed. The space bar pauses
* until the next key; other keys wait for the next command line.
mon_pause
        JSR key_peek
        BCC .go
        CMPA #KEY_STOP
        BEQ .take
        CMPA #' '
        BNE .go
        JSR inkey
        JSR getc
        CMPA #KEY_STOP
        BEQ .stop
.go     ANDCC #$FE
        RTS
.take   JSR inkey
.stop   ORCC #1
        RTS

* M address [byte ...]: stores the bytes; with none, asks for each byte.
cmd_modify
        JSR arg_need
        TFR D,Y
        JSR arg_hex
        BCS .ask
.store  TSTA
        BNE .big
        JSR store_byte
        JSR arg_hex
        BCC .store
        RTS
.big    LDX #msg_byte
        JMP mon_error
* one line per address: a value (or several), nothing for the next
* address, "-" for the previous one, "." or STOP to end
.ask    TFR Y,D
        JSR puthex4
        LDA #' '
        JSR putc
        LDA ,Y
        JSR puthex
        LDA #' '
        JSR putc
        STY MON_TMP
        LDX #LINE_BUF
        LDB #20
        JSR getline
        PSHS CC
        LDA #CH_CR
        JSR putc
        PULS CC
        BCS .end
        LDY MON_TMP
        LDX #LINE_BUF
        JSR skip_spaces
        LDA ,X
        BEQ .next
        CMPA #'.'
        BEQ .end
        CMPA #'-'
        BEQ .back
.value  JSR parse_hex
        BCS .badnum
        TSTA
        BNE .badbyte
        JSR store_byte
        JSR skip_spaces
        LDA ,X
        BNE .value
        BRA .ask
.next   LEAY 1,Y
        BRA .ask
.back   LEAY -1,Y
        BRA .ask
.badnum LDX #msg_number
        JSR mon_message
        BRA .ask
.badbyte
        LDX #msg_byte
        JSR mon_message
        BRA .ask
.end    RTS

* Stores B at Y and moves Y on; says so when the byte did not change.
store_byte
        STB ,Y
        CMPB ,Y
        BEQ .done
        PSHS D,X
        JSR warn_on
        LDX #msg_nowrite
        JSR puts_lang
        TFR Y,D
        JSR puthex4
        JSR warn_off
        LDA #CH_CR
        JSR putc
        PULS D,X
.done   LEAY 1,Y
        RTS

* F start end byte
cmd_fill
        JSR arg_need
        STD MON_TMP
        JSR arg_need
        STD MON_TMP+2
        JSR arg_byte
        PSHS B
        JSR arg_end
        LDD MON_TMP+2
        CMPD MON_TMP
        BLO .order
        PULS B
        LDX MON_TMP
.loop   STB ,X
        CMPX MON_TMP+2
        BEQ .done
        LEAX 1,X
        BRA .loop
.done   RTS
.order  LDX #msg_order
        JMP mon_error

* G [address]: with an address, calls the program there with the shown
* registers (an RTS comes back to the monitor); without one, calls the
* program that L has just loaded the same way, or goes on after the last
* breakpoint.
cmd_go
        JSR arg_hex
        BCS .cont
.call   STD REG_PC
        STD MON_GO
        JSR arg_end
        LDX REG_S
        LDD #mon_return
        STD ,--X
        STX REG_S
        BRA .run
.cont   LDA MON_CAN_GO
        BEQ .none
        CMPA #2
        BNE .run                ; on after a breakpoint
        LDD REG_PC              ; the program that L loaded
        BRA .call
.none   LDX #msg_noaddr
        JMP mon_error
.run    CLR MON_CAN_GO
        LDS REG_S
        LEAS -12,S
        TFR S,U
        LDX #REG_CC
        LDB #12
.copy   LDA ,X+
        STA ,U+
        DECB
        BNE .copy
        LDA ,S
        ORA #$80                ; the whole frame comes back
        STA ,S
        RTI

* R: shows the registers. R name value: changes one (PC A B X Y U S DP CC).
cmd_regs
        JSR skip_spaces
        LDA ,X
        LBEQ show_regs
        JSR upper
        STA MON_TMP
        LDA 1,X
        JSR upper
        CMPA #'A'
        BLO .one
        CMPA #'Z'
        BHI .one
        STA MON_TMP+1
        LEAX 2,X
        BRA .look
.one    LDA #' '
        STA MON_TMP+1
        LEAX 1,X
.look   LDY #reg_table
.find   LDD ,Y
        BEQ .unknown
        CMPD MON_TMP
        BEQ .found
        LEAY 5,Y
        BRA .find
.unknown
        LDX #msg_register
        JMP mon_error
.found  JSR arg_need
        STD MON_TMP+2
        JSR arg_end
        LDU 3,Y
        LDD MON_TMP+2
        TST 2,Y
        BNE .word
        TSTA
        BNE .big
        STB ,U
        BRA show_regs
.word   STD ,U
        BRA show_regs
.big    LDX #msg_byte
        JMP mon_error

* name (2 characters), 1 for a 16-bit register, where it is kept
reg_table
        FCC "PC"
        FCB 1
        FDB REG_PC
        FCC "A "
        FCB 0
        FDB REG_A
        FCC "B "
        FCB 0
        FDB REG_B
        FCC "X "
        FCB 1
        FDB REG_X
        FCC "Y "
        FCB 1
        FDB REG_Y
        FCC "U "
        FCB 1
        FDB REG_U
        FCC "S "
        FCB 1
        FDB REG_S
        FCC "DP"
        FCB 0
        FDB REG_DP
        FCC "CC"
        FCB 0
        FDB REG_CC
        FDB 0

* PC=xxxx A=xx B=xx X=xxxx Y=xxxx
* U=xxxx S=xxxx DP=xx CC=xx EFHINZVC
show_regs
        LDX #txt_pc
        LDU #REG_PC
        BSR show_word
        LDX #txt_a
        LDU #REG_A
        BSR show_byte
        LDX #txt_b
        LDU #REG_B
        BSR show_byte
        LDX #txt_x
        LDU #REG_X
        BSR show_word
        LDX #txt_y
        LDU #REG_Y
        BSR show_word
        LDA #CH_CR
        JSR putc
        LDX #txt_u
        LDU #REG_U
        BSR show_word
        LDX #txt_s
        LDU #REG_S
        BSR show_word
        LDX #txt_dp
        LDU #REG_DP
        BSR show_byte
        LDX #txt_cc
        LDU #REG_CC
        BSR show_byte
        LDA #' '
        JSR putc
        LDB REG_CC
        LDX #txt_flags
.flag   LDA ,X+
        BEQ .end
        ASLB
        BCS .set
        LDA #'.'
.set    JSR putc
        BRA .flag
.end    LDA #CH_CR
        JMP putc

show_word
        JSR puts
        LDD ,U
        JMP puthex4
show_byte
        JSR puts
        LDA ,U
        JMP puthex

txt_pc  FCC "PC=",0
txt_a   FCC " A=",0
txt_b   FCC " B=",0
txt_x   FCC " X=",0
txt_y   FCC " Y=",0
txt_u   FCC "U=",0
txt_s   FCC " S=",0
txt_dp  FCC " DP=",0
txt_cc  FCC " CC=",0
txt_flags
        FCC "EFHINZVC",0

cmd_help
        JSR arg_end
        LDY #help_table
.line   LDX ,Y++
        BEQ .done
        JSR puts_lang
        LDA #CH_CR
        JSR putc
        BRA .line
.done   RTS

cmd_clear
        JSR arg_end
        JMP cls

* ---------------------------------------------------------------- files
* L name: loads a machine-code file; "0:" to "3:" before the name choose
* a disk unit, the tape otherwise (on tape an empty name takes the next
* file). The program's start address becomes PC for G.
cmd_load
        JSR file_name_arg
        JSR arg_end
        LDX #B3_FILE_LOAD
        JSR call_bank3
        LBCS file_failed
        JSR show_file_name
        LDX #msg_loaded
        JSR puts_lang
        LDD FILE_START
        JSR puthex4
        LDA #'-'
        JSR putc
        LDD FILE_END
        JSR puthex4
        LDA #CH_CR
        JSR putc
        LDX #msg_start
        JSR puts_lang
        LDD FILE_EXEC
        STD REG_PC
        LDA #2                  ; G alone starts it
        STA MON_CAN_GO
        LDD FILE_EXEC
        JSR puthex4
        LDA #CH_CR
        JMP putc

* S name start end [run]: saves start..end as a machine-code file that
* starts at run (at start when run is not given).
cmd_save
        JSR file_name_arg
        JSR arg_need
        STD FILE_START
        STD FILE_EXEC
        JSR arg_need
        STD FILE_END
        JSR arg_hex
        BCS .noexec
        STD FILE_EXEC
        JSR arg_end
.noexec LDD FILE_END
        CMPD FILE_START
        BHS .save
        LDX #msg_order
        JMP mon_error
.save   LDA #2
        STA FILE_TYPE
        CLR FILE_MODE
        LDX #B3_FILE_SAVE
        JSR call_bank3
        BCS file_failed
        JSR show_file_name
        LDX #msg_saved
        JSR puts_lang
        LDA #CH_CR
        JMP putc

* I [unit]: the files of a disk unit (0 when not given).
cmd_directory
        JSR unit_arg
        LDX #B3_DIRECTORY
        JSR call_bank3
        BCS file_failed
        RTS

* X name: deletes a file from a disk ("0:" to "3:" before the name).
cmd_delete
        JSR file_name_arg
        JSR arg_end
        LDX #B3_FILE_DELETE
        JSR call_bank3
        BCS file_failed
        RTS

* B [unit]: starts the boot sector of a disk unit.
cmd_boot
        JSR unit_arg
        LDX #B3_BOOT
        JSR call_bank3
        BCS file_failed
        RTS

* An optional disk unit (0..3) and nothing after it: FILE_DEV.
unit_arg
        JSR arg_hex
        BCC .given
        CLRB
        BRA .set
.given  CMPD #3
        BHI .bad
        JSR arg_end
.set    STB FILE_DEV
        RTS
.bad    LDX #msg_unit
        JMP mon_error

* The file name at X: FILE_DEV, FILE_NAME; X past it.
file_name_arg
        TFR X,Y
        LDX #B3_FILE_NAME
        JSR call_bank3
        TFR Y,X
        BCS file_failed
        RTS

* Says why a file operation failed, and starts the command loop again.
file_failed
        JSR new_line_if
        JSR warn_on
        LDX #B3_FILE_ERROR
        JSR call_bank3
        JSR warn_off
        LDA #CH_CR
        JSR putc
        JMP mon_loop

* "NAME.EXT " (trailing spaces of the name left out).
show_file_name
        LDX #FILE_NAME
        LDB #8
.name   LDA ,X+
        CMPA #' '
        BEQ .ext
        JSR putc
        DECB
        BNE .name
.ext    LDX #FILE_NAME+8
        LDA ,X
        CMPA #' '
        BEQ .end
        LDA #'.'
        JSR putc
        LDB #3
.char   LDA ,X+
        CMPA #' '
        BEQ .end
        JSR putc
        DECB
        BNE .char
.end    LDA #' '
        JMP putc

* ---------------------------------------------------------------- parsing
* Skips the spaces at X.
skip_spaces
.loop   LDA ,X
        CMPA #' '
        BNE .done
        LEAX 1,X
        BRA .loop
.done   RTS

* A in upper case.
upper
        CMPA #'a'
        BLO .done
        CMPA #'z'
        BHI .done
        SUBA #$20
.done   RTS

* A = value of the hex digit A, C clear; C set when A is not one.
hex_value
        CMPA #'0'
        BLO .no
        CMPA #'9'
        BLS .digit
        BSR upper
        CMPA #'A'
        BLO .no
        CMPA #'F'
        BHI .no
        SUBA #'A'-10
        ANDCC #$FE
        RTS
.digit  SUBA #'0'
        ANDCC #$FE
        RTS
.no     ORCC #1
        RTS

* Reads the hex number (1 to 4 digits, then a space or the end) at X:
* D = its value, X past it, C clear. C set when there is no such number.
parse_hex
        LDD #0
        STD HEX_VALUE
        CLR HEX_DIGITS
.loop   LDA ,X
        BSR hex_value
        BCS .end
        LEAX 1,X
        INC HEX_DIGITS
        LDB HEX_DIGITS
        CMPB #4
        BHI .bad
        LDB #4
.shift  ASL HEX_VALUE+1
        ROL HEX_VALUE
        DECB
        BNE .shift
        ORA HEX_VALUE+1
        STA HEX_VALUE+1
        BRA .loop
.end    TST HEX_DIGITS
        BEQ .bad
        LDA ,X
        BEQ .ok
        CMPA #' '
        BNE .bad
.ok     LDD HEX_VALUE
        ANDCC #$FE
        RTS
.bad    ORCC #1
        RTS

* The next parameter: D = its value and C clear; C set at the end of the
* line. A parameter that is not a hex number is an error.
arg_hex
        JSR skip_spaces
        LDA ,X
        BEQ .none
        BSR parse_hex
        BCS .bad
        RTS
.none   ORCC #1
        RTS
.bad    LDX #msg_number
        JMP mon_error

* A parameter that must be there.
arg_need
        BSR arg_hex
        BCS .missing
        RTS
.missing
        LDX #msg_missing
        JMP mon_error

* A byte parameter that must be there: B.
arg_byte
        BSR arg_need
        TSTA
        BNE .big
        RTS
.big    LDX #msg_byte
        JMP mon_error

* Nothing may follow.
arg_end
        JSR skip_spaces
        LDA ,X
        BNE .many
        RTS
.many   LDX #msg_many
        JMP mon_error

* ---------------------------------------------------------------- messages
* Shows the message of the pair at X on its own line and starts the
* command loop again.
mon_error
        BSR mon_message
        JMP mon_loop

mon_message
        PSHS D,X
        BSR new_line_if
        BSR warn_on
        JSR puts_lang
        BSR warn_off
        LDA #CH_CR
        JSR putc
        PULS D,X,PC

warn_on
        PSHS A
        LDA CON_FG
        STA MON_FG
        LDA #CH_ESC
        JSR putc
        LDA #$40+YELLOW
        JSR putc
        PULS A,PC

warn_off
        PSHS A
        LDA #CH_ESC
        JSR putc
        LDA MON_FG
        ORA #$40
        JSR putc
        PULS A,PC

* Starts a new line unless the cursor is at the start of one.
new_line_if
        PSHS A
        LDA CON_COL
        BEQ .done
        LDA #CH_CR
        JSR putc
.done   PULS A,PC

msg_banner      FDB .fr,.en
.fr     FCC "Moniteur KAVREL (H : aide)",0
.en     FCC "KAVREL monitor (H: help)",0
msg_unknown     FDB .fr,.en
.fr     FCC "Commande inconnue (H : aide)",0
.en     FCC "Unknown command (H: help)",0
msg_number      FDB .fr,.en
.fr     FCC "Nombre hexad",E_ACUTE,"cimal attendu",0
.en     FCC "Hexadecimal number expected",0
msg_missing     FDB .fr,.en
.fr     FCC "Param",E_GRAVE,"tre manquant",0
.en     FCC "Missing parameter",0
msg_many        FDB .fr,.en
.fr     FCC "Trop de param",E_GRAVE,"tres",0
.en     FCC "Too many parameters",0
msg_byte        FDB .fr,.en
.fr     FCC "Octet attendu (00 ",A_GRAVE," FF)",0
.en     FCC "Byte expected (00 to FF)",0
msg_order       FDB .fr,.en
.fr     FCC "La fin pr",E_ACUTE,"c",E_GRAVE,"de le d",E_ACUTE,"but",0
.en     FCC "The end is before the start",0
msg_noaddr      FDB .fr,.en
.fr     FCC "Adresse de d",E_ACUTE,"part manquante",0
.en     FCC "Start address missing",0
msg_register    FDB .fr,.en
.fr     FCC "Registre inconnu",0
.en     FCC "Unknown register",0
msg_nowrite     FDB .fr,.en
.fr     FCC "M",E_ACUTE,"moire non modifiable en ",0
.en     FCC "Memory cannot be changed at ",0
msg_break       FDB .fr,.en
.fr     FCC "Point d'arr",E_CIRC,"t en ",0
.en     FCC "Breakpoint at ",0
msg_loaded      FDB .fr,.en
.fr     FCC "charg",E_ACUTE," en ",0
.en     FCC "loaded at ",0
msg_start       FDB .fr,.en
.fr     FCC "Lancement en ",0
.en     FCC "Start address ",0
msg_saved       FDB .fr,.en
.fr     FCC "enregistr",E_ACUTE,0
.en     FCC "saved",0
msg_unit        FDB .fr,.en
.fr     FCC "Unit",E_ACUTE," de disquette 0 ",A_GRAVE," 3",0
.en     FCC "Disk unit 0 to 3",0
msg_ended       FDB .fr,.en
.fr     FCC "Programme termin",E_ACUTE,0
.en     FCC "Program ended",0

help_table
        FDB help_d,help_m,help_f,help_g,help_r,help_l,help_s,help_i,help_x,help_b
        FDB help_c,help_q,0
help_d  FDB .fr,.en
.fr     FCC "D [adr [fin]]      voir la m",E_ACUTE,"moire",0
.en     FCC "D [addr [end]]     show memory",0
help_m  FDB .fr,.en
.fr     FCC "M adr [octets]     modifier",0
.en     FCC "M addr [bytes]     change memory",0
help_f  FDB .fr,.en
.fr     FCC "F d",E_ACUTE,"but fin octet  remplir",0
.en     FCC "F start end byte   fill memory",0
help_g  FDB .fr,.en
.fr     FCC "G [adr]            ex",E_ACUTE,"cuter",0
.en     FCC "G [addr]           run",0
help_r  FDB .fr,.en
.fr     FCC "R [reg valeur]     registres",0
.en     FCC "R [reg value]      registers",0
help_l  FDB .fr,.en
.fr     FCC "L [u:]nom          charger",0
.en     FCC "L [u:]name         load a file",0
help_s  FDB .fr,.en
.fr     FCC "S [u:]nom d",E_ACUTE,"but fin [lanc.]",0
.en     FCC "S [u:]name start end [run]",0
help_i  FDB .fr,.en
.fr     FCC "I [u]              catalogue disque",0
.en     FCC "I [u]              disk directory",0
help_x  FDB .fr,.en
.fr     FCC "X u:nom            effacer un fichier",0
.en     FCC "X u:name           delete a file",0
help_b  FDB .fr,.en
.fr     FCC "B [u]              d",E_ACUTE,"marrer le disque",0
.en     FCC "B [u]              boot from disk",0
help_c  FDB .fr,.en
.fr     FCC "C                  effacer l'",E_ACUTE,"cran",0
.en     FCC "C                  clear the screen",0
help_q  FDB .fr,.en
.fr     FCC "Q                  retour au menu",0
.en     FCC "Q                  back to the menu",0

* ======================================================== keyboard and console, continued
* Draws glyph A (its number in the font) in the cursor's cell, both
* planes, and moves the cursor on; past column 39 the output goes on at the
* start of the next row, which then continues this row's logical line.
draw_glyph
        LDB #8
        MUL
        ADDD #font
        TFR D,Y
        LDB CON_ROW
        ASLB
        LDX #row_address
        LDX B,X
        LDB CON_COL
        ABX
        LEAU 160,X              ; pixel lines 4-7
        LDA IO_SYSTEM
        ORA #SYS_VIDEO_HALF
        STA IO_SYSTEM
        LDD ,Y
        STA ,X
        STB 40,X
        LDD 2,Y
        STA 80,X
        STB 120,X
        LDD 4,Y
        STA ,U
        STB 40,U
        LDD 6,Y
        STA 80,U
        STB 120,U
        LDA IO_SYSTEM
        ANDA #~SYS_VIDEO_HALF&$FF
        STA IO_SYSTEM
        LDA CON_ATTR
        STA ,X
        STA 40,X
        STA 80,X
        STA 120,X
        STA ,U
        STA 40,U
        STA 80,U
        STA 120,U
        LDA CON_COL
        INCA
        CMPA #40
        BHS .wrap
        STA CON_COL
        RTS
.wrap   CLR CON_COL
        JSR line_down
        LDB CON_ROW
        LDX #CON_LINK
        LDA #1
        STA B,X
        RTS

* Video address of the first pixel line of each text row.
row_address
        FDB VIDEO+0*320,VIDEO+1*320,VIDEO+2*320,VIDEO+3*320,VIDEO+4*320
        FDB VIDEO+5*320,VIDEO+6*320,VIDEO+7*320,VIDEO+8*320,VIDEO+9*320
        FDB VIDEO+10*320,VIDEO+11*320,VIDEO+12*320,VIDEO+13*320,VIDEO+14*320
        FDB VIDEO+15*320,VIDEO+16*320,VIDEO+17*320,VIDEO+18*320,VIDEO+19*320
        FDB VIDEO+20*320,VIDEO+21*320,VIDEO+22*320,VIDEO+23*320,VIDEO+24*320

* Moves the 24 lower text rows up by one in both planes and clears the last
* one; the logical-line links move with their rows.
scroll
        LDA IO_SYSTEM
        ORA #SYS_VIDEO_HALF
        STA IO_SYSTEM
        JSR scroll_plane
        CLRB
        BSR clear_last_row
        LDA IO_SYSTEM
        ANDA #~SYS_VIDEO_HALF&$FF
        STA IO_SYSTEM
        JSR scroll_plane
        LDB CON_ATTR
        BSR clear_last_row
        LDX #CON_LINK
.link   LDD 1,X
        STD ,X++
        CMPX #CON_LINK+24
        BNE .link
        CLR CON_LINK+24
        RTS

clear_last_row
        LDX #VIDEO+7680
        LDU #VIDEO+8000
* Fills X up to U with B, 24 bytes at a time from the top (PSHU), then 8:
* U - X is 8 more than a multiple of 24 (320 and 8000 are). X and Y are
* lost.
fill_video
        LEAX 8,X
        PSHS X
        TFR B,A
        TFR D,X
        TFR D,Y
.loop   PSHU D,X,Y
        PSHU D,X,Y
        PSHU D,X,Y
        PSHU D,X,Y
        CMPU ,S
        BNE .loop
        PSHU D,X,Y
        PSHU D
        PULS X,PC

* Clears the screen to the background colour; cursor home; no row
* continues another.
cls_do
        LDA IO_SYSTEM
        ORA #SYS_VIDEO_HALF
        STA IO_SYSTEM
        LDX #VIDEO
        LDU #VIDEO+8000
        CLRB
        BSR fill_video
        LDA IO_SYSTEM
        ANDA #~SYS_VIDEO_HALF&$FF
        STA IO_SYSTEM
        LDX #VIDEO
        LDU #VIDEO+8000
        LDB CON_ATTR
        BSR fill_video
        LDX #CON_LINK
        LDB #25
.link   CLR ,X+
        DECB
        BNE .link
        JMP home

* Copies bytes 320-7999 of the video window to 0-7679, in the plane shown:
* S reads six bytes at a time (PULS) and U writes them (PSHU, then twelve
* on), both upwards. Interrupts stay on: an interrupt pushes its frame just
* below S, onto bytes already read and not yet written (the writes trail
* the reads by a whole row), which is harmless as long as it uses less
* than 300 bytes of stack and gives the video half back as it found it.
scroll_plane
        STS SCROLL_STACK
        LDS #VIDEO+320
        LDU #VIDEO+6
.loop
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        PULS D,X,Y
        PSHU D,X,Y
        LEAU 12,U
        CMPS #VIDEO+8000        ; 80 rounds of 96 bytes
        BNE .loop
        LDS SCROLL_STACK
        RTS

* ======================================================== $FA6C: light pen button
* C set while the button is held (A = 0), clear otherwise (A = 3).
        AT $FA6C
light_pen_button
        PSHS CC
        ORCC #$50
        LDA #3
        ASSERT *==TRAP_LIGHT_PEN_BUTTON_AT
        FCB TRAP_LIGHT_PEN_BUTTON
        BRA lpb_result
        AT TRAP_LIGHT_PEN_BUTTON_RESULT
lpb_result
        PULS CC
        CMPA #1
        RTS

* ======================================================== $FAA1: light pen position
* X = column (0..319, 0..639 in the 640-pixel mode), Y = line (0..199),
* C clear; C set when the pen is off the picture.
        AT TRAP_LIGHT_PEN_AT
light_pen
        FCB TRAP_LIGHT_PEN,$39

* Text out (kernel entry): the characters at X up to a 0; X past the 0.
puts
        PSHS A
.loop   LDA ,X+
        BEQ .end
        JSR putc
        BRA .loop
.end    PULS A,PC

* Text of the pair at X (French, English) in the chosen language.
puts_lang
        PSHS B,X
        LDB SYS_LANG
        ASLB
        LDX B,X
        BSR puts
        PULS B,X,PC

* A as two hex digits (kernel entry).
puthex
        PSHS A
        LSRA
        LSRA
        LSRA
        LSRA
        BSR .digit
        LDA ,S
        ANDA #$0F
        BSR .digit
        PULS A,PC
.digit  ADDA #'0'
        CMPA #'9'
        BLS .out
        ADDA #7
.out    JMP putc

* D as four hex digits (kernel entry).
puthex4
        PSHS D
        BSR puthex
        TFR B,A
        BSR puthex
        PULS D,PC

* Line in (kernel entry): at most B characters into X, ended by 0.
* Enter ends the line (C clear, B = length); STOP cancels it (C set, B = 0).
* The left arrow and EFF rub out the last character.
getline
        PSHS X,A
        PSHS B
        CLRB
.key    JSR getc
        CMPA #CH_CR
        BEQ .done
        CMPA #KEY_STOP
        BEQ .stop
        CMPA #CH_LEFT
        BEQ .back
        CMPA #KEY_DEL
        BEQ .back
        CMPA #$7F
        BEQ .back
        CMPA #$20
        BLO .key
        CMPA #FONT_LAST
        BHI .key
        CMPB ,S
        BHS .key
        STA B,X
        INCB
        JSR putc
        BRA .key
.back   TSTB
        BEQ .key
        DECB
        LDA #CH_LEFT
        JSR putc
        LDA #' '
        JSR putc
        LDA #CH_LEFT
        JSR putc
        BRA .key
.done   CLR B,X
        LEAS 1,S
        ANDCC #$FE
        PULS A,X,PC
.stop   CLRB
        CLR ,X
        LEAS 1,S
        ORCC #1
        PULS A,X,PC

* ======================================================== $FB83: printer
        AT TRAP_PRINTER_AT
printer_trap
        FCB TRAP_PRINTER,$39

        INCLUDE "font.inc"

        INCLUDE "include/reset_stub.inc"

* ======================================================== processor vectors
        AT $FFF0
        FDB rti_only            ; reserved
        FDB rti_only            ; SWI3
        FDB rti_only            ; SWI2
        FDB rti_only            ; FIRQ
        FDB irq_handler         ; IRQ
        FDB swi_handler         ; SWI
        FDB rti_only            ; NMI
        FDB reset_stub          ; reset
