* KAVREL RAINBOW - the sample memo cartridge.
*
* A colour show in the 16-colour mode: a rainbow title and a tunnel whose
* rings run outwards (the palette turns, the picture stays), a ball that
* bounces around and follows joystick 0 or the arrow keys (fire or space
* changes its colour), and a tune through the sound converter.
*
* The cartridge owns the machine from its first instruction: it needs
* nothing from the firmware and keeps the interrupts off. It runs in the
* cartridge window, bank 0, entered at $0000; kavrel-rom adds the header
* (name, checksum, start address) at $3FE0-$3FFF. Nothing here writes to
* $0000-$3FFF: a write there would switch the cartridge's bank.
*
* Colours: 0 black, 1-12 the turning rainbow, 13 the ball, 14 its rim,
* 15 white for the texts.

        INCLUDE "hardware.inc"

TUN_U0          EQU 4           ; the tunnel: units 4..75, lines 44..171
TUN_U1          EQU 75
TUN_Y0          EQU 44
TUN_Y1          EQU 171
BALL_UNITS      EQU 4           ; the ball: 8 pixels (4 units) x 16 lines
BALL_LINES      EQU 16
BALL_X_MAX      EQU TUN_U1-BALL_UNITS+1
BALL_Y_MAX      EQU TUN_Y1-BALL_LINES+1
BALL_DY         EQU 3           ; lines per frame; across, one unit per frame
COLOUR_BALL     EQU 13
COLOUR_RIM      EQU 14
COLOUR_TEXT     EQU 15

* The tune's square wave is timed by the timer, which counts down one per
* cycle: the wave turns over when the count passes next_edge, and the
* drawing loops look at the count as they go, so that the tone stays
* clean while the picture changes.
IO_TIMER_CTL    EQU $E7C5
IO_TIMER        EQU $E7C6       ; 2 bytes: the count, high byte first

* variables
next_edge       EQU PVARS+$00   ; 2 bytes: the count at the wave's next turn
half_period     EQU PVARS+$02   ; 2 bytes: cycles between two turns
wave            EQU PVARS+$04   ; 0 or SOUND_LEVEL, turning over
voice           EQU PVARS+$05   ; $FF while a note sounds, 0 in a rest
note_ptr        EQU PVARS+$06   ; 2 bytes: next note of the tune
note_left       EQU PVARS+$08   ; frames left of the note
pal_offset      EQU PVARS+$09   ; rainbow colour shown by colour 1
pal_timer       EQU PVARS+$0A   ; frames to the next turn of the colours
ball_x          EQU PVARS+$0B   ; unit
ball_y          EQU PVARS+$0C   ; line
ball_dx         EQU PVARS+$0D   ; -1 or +1
ball_dy         EQU PVARS+$0E   ; -BALL_DY or +BALL_DY
ball_colour     EQU PVARS+$0F   ; index in ball_colours
fire_before     EQU PVARS+$10   ; fire held at the last frame
units_left      EQU PVARS+$11
lines_left      EQU PVARS+$12
unit            EQU PVARS+$13
bt_line         EQU PVARS+$14   ; big_text
bt_column       EQU PVARS+$15
bt_rows         EQU PVARS+$16
bt_repeat       EQU PVARS+$17
bt_bits         EQU PVARS+$18
bt_colour       EQU PVARS+$19
bt_y            EQU PVARS+$1A
tn_first        EQU PVARS+$1B   ; draw_tunnel
tn_y            EQU PVARS+$1C
tn_u            EQU PVARS+$1D
tn_v            EQU PVARS+$1E
tn_h            EQU PVARS+$1F
ball_under      EQU PVARS+$20   ; 64 bytes: what the ball covers, unit by unit

        ORG $0000
        SETDP HI(VARS)
cartridge_start
        ORCC #$50
        LDS #STACK_TOP
        LDA #HI(VARS)
        TFR A,DP
        JSR hw_init
* draw in black, then show the colours
        LDX #black_palette
        JSR set_palette
        LDA #MODE_BITMAP16
        STA IO_MODE
        CLR IO_PAGE             ; page 0, black border
        CLRA
        JSR clear16
        LDX #title
        LDD #8*256+8            ; line 8, column 8 (of 4 pixels)
        JSR big_text
        LDA #COLOUR_TEXT
        STA txt_fg
        CLR txt_bg
        LDX #subtitle
        LDD #34*256+3
        JSR text16
        LDX #help_move
        LDD #177*256+1
        JSR text16
        LDX #help_fire
        LDD #188*256+1
        JSR text16
        JSR draw_tunnel
        LDX #palette
        JSR set_palette
* the ball, the tune
        LDD #38*256+96
        STA ball_x
        STB ball_y
        LDA #1
        STA ball_dx
        LDA #BALL_DY
        STA ball_dy
        CLR ball_colour
        CLR fire_before
        LDD #$FFFF              ; the timer: free running, one count per cycle
        STA IO_TIMER
        STB IO_TIMER+1
        LDA #$01
        STA IO_TIMER_CTL        ; load the count
        CLR IO_TIMER_CTL        ; and let it run
        LDX #tune
        STX note_ptr
        LDA #1
        STA note_left
        CLR voice
        CLR wave
        LDD #1000
        STD half_period
        LDD IO_TIMER
        STD next_edge
        CLR pal_offset
        LDA #1
        STA pal_timer
        JSR ball_save_draw
* every frame: the picture changes in the border time after the beam has
* drawn it, the tune plays all the time
.frame  JSR frame_wait
        JSR turn_palette
        JSR sound_check
        JSR next_note
        JSR move_ball
        BRA .frame

* Plays on until the beam has drawn the next picture.
frame_wait
.before LDD IO_TIMER
        SUBD next_edge
        BPL .wait_picture
        JSR sound_edge
.wait_picture
        LDA IO_BEAM
        BPL .before
.inside LDD IO_TIMER
        SUBD next_edge
        BPL .wait_end
        JSR sound_edge
.wait_end
        LDA IO_BEAM
        BMI .inside
        RTS

* The wave turns over if the count has passed next_edge. D is kept.
sound_check
        PSHS D
        LDD IO_TIMER
        SUBD next_edge
        BPL .on_time
        BSR sound_edge
.on_time
        PULS D,PC

* The wave turns over (called when the count has passed next_edge). After a
* long wait the wave starts again from now rather than catching up. D lost.
sound_edge
        LDD next_edge
        SUBD half_period
        STD next_edge
        LDD IO_TIMER
        SUBD next_edge
        BPL .turn
        LDD IO_TIMER
        SUBD half_period
        STD next_edge
.turn   LDA wave
        EORA #SOUND_LEVEL
        STA wave
        ANDA voice
        STA IO_SOUND
        RTS

* Every third frame colours 1..12 move one step along the rainbow.
turn_palette
        DEC pal_timer
        BNE .done
        LDA #3
        STA pal_timer
        LDA pal_offset
        INCA
        CMPA #12
        BLO .keep
        CLRA
.keep   STA pal_offset
        LDA #2                  ; first byte of colour 1
        STA IO_PAL_INDEX
        LDX #rainbow
        LDB pal_offset
        LSLB
        ABX
        LDB #12
.colour CMPX #rainbow_end
        BLO .write
        LEAX -24,X
.write  LDA ,X+
        STA IO_PAL_DATA
        LDA ,X+
        STA IO_PAL_DATA
        PSHS B
        LDD IO_TIMER
        SUBD next_edge
        BPL .on_time
        JSR sound_edge
.on_time
        PULS B
        DECB
        BNE .colour
.done   RTS

* The tune: each note is its half period in cycles (0 for a rest) and its
* length in frames; the last frame of a note is silent, so that repeated
* notes are heard apart.
next_note
        DEC note_left
        BEQ .next
        LDA note_left
        CMPA #1
        BNE .done
        CLR voice
.done   RTS
.next   LDX note_ptr
        LDB 2,X
        BNE .play
        LDX #tune               ; from the start again
        LDB 2,X
.play   STB note_left
        CLR voice
        LDD ,X
        BEQ .rest
        STD half_period
        COM voice
        LDD IO_TIMER
        SUBD half_period
        STD next_edge
.rest   LEAX 3,X
        STX note_ptr
        RTS

* The ball: the controls turn it, the tunnel's sides bounce it.
move_ball
        JSR read_controls
        JSR sound_check
        TFR A,B
        BITB #CTL_LEFT
        BEQ .right
        LDA #-1
        STA ball_dx
.right  BITB #CTL_RIGHT
        BEQ .up
        LDA #1
        STA ball_dx
.up     BITB #CTL_UP
        BEQ .down
        LDA #-BALL_DY
        STA ball_dy
.down   BITB #CTL_DOWN
        BEQ .fire
        LDA #BALL_DY
        STA ball_dy
.fire   ANDB #CTL_FIRE
        CMPB fire_before
        BEQ .move
        STB fire_before
        TSTB
        BEQ .move               ; fire let go
        LDA ball_colour         ; fire pressed: the next colour
        INCA
        CMPA #BALL_COLOURS
        BLO .colour
        CLRA
.colour STA ball_colour
        LDX #ball_colours
        LSLA
        LEAX A,X
        LDA #COLOUR_BALL
        JSR set_colour
.move   JSR sound_check
        JSR ball_restore
        LDA ball_x
        ADDA ball_dx
        CMPA #TUN_U0
        BGE .x_low_ok
        LDA #1
        STA ball_dx
        LDA #TUN_U0
.x_low_ok
        CMPA #BALL_X_MAX
        BLE .x_ok
        LDB #-1
        STB ball_dx
        LDA #BALL_X_MAX
.x_ok   STA ball_x
        LDA ball_y
        ADDA ball_dy
        CMPA #TUN_Y0
        BHS .y_low_ok           ; (lines are unsigned: 0..199)
        LDB #BALL_DY
        STB ball_dy
        LDA #TUN_Y0
.y_low_ok
        CMPA #BALL_Y_MAX
        BLS .y_ok
        LDB #-BALL_DY
        STB ball_dy
        LDA #BALL_Y_MAX
.y_ok   STA ball_y
        JSR sound_check
        JMP ball_save_draw

* Puts back what the ball covered.
ball_restore
        LDU #ball_under
        LDA ball_x
        STA unit
        LDA #BALL_UNITS
        STA units_left
.unit   JSR sound_check
        LDA unit
        JSR unit_half
        LDB ball_y
        JSR unit_address
        LDA #BALL_LINES
        STA lines_left
.line   LDA ,U+
        STA ,X
        LEAX LINE_BYTES,X
        LDD IO_TIMER
        SUBD next_edge
        BPL .on_time
        JSR sound_edge
.on_time
        DEC lines_left
        BNE .line
        INC unit
        DEC units_left
        BNE .unit
        RTS

* Keeps what lies under the ball at (ball_x, ball_y) and draws the ball
* (ball_keep says which nibbles are transparent).
ball_save_draw
        LDU #ball_under
        LDY #ball_bytes
        LDA ball_x
        STA unit
        LDA #BALL_UNITS
        STA units_left
.unit   JSR sound_check
        LDA unit
        JSR unit_half
        LDB ball_y
        JSR unit_address
        PSHS Y
        LDA #BALL_LINES
        STA lines_left
.line   LDA ,X
        STA ,U+
        ANDA ball_keep-ball_bytes,Y
        ORA ,Y
        STA ,X
        LDD IO_TIMER
        SUBD next_edge
        BPL .on_time
        JSR sound_edge
.on_time
        LEAY BALL_UNITS,Y
        LEAX LINE_BYTES,X
        DEC lines_left
        BNE .line
        PULS Y
        LEAY 1,Y
        INC unit
        DEC units_left
        BNE .unit
        RTS

* The text at X in letters of 16 pixels by 24 lines (each font pixel made
* 2 pixels wide and 3 lines high) from line A, byte column B; every two
* lines take the next colour of the rainbow, 1..12.
big_text
        PSHS D,X,Y,U
        STA bt_line
        STB bt_column
        JSR half1               ; font bits 7, 5, 3, 1: pixels 0-1 of the columns
        CLR txt_shift
        BSR .pass
        JSR half0               ; bits 6, 4, 2, 0: pixels 2-3
        LDA #1
        STA txt_shift
        BSR .pass
        PULS D,X,Y,U,PC
.pass   PSHS X
        LDA bt_line
        LDB #LINE_BYTES
        MUL
        ADDD #VIDEO
        TFR D,Y
        LDB bt_column
        LEAY B,Y
.char   LDA ,X+
        BEQ .end
        PSHS X
        JSR glyph
        PSHS Y
        LDA #8
        STA bt_rows
        LDA bt_line
        STA bt_y
.row    LDA ,U+
        TST txt_shift
        BEQ .bits
        LSLA
.bits   STA bt_bits
        LDA #3
        STA bt_repeat
.repeat LDA bt_y                ; colour of this line: 1 + (line / 2) mod 12
        LSRA
.mod    CMPA #12
        BLO .colour
        SUBA #12
        BRA .mod
.colour INCA
        LDB #$11
        MUL
        STB bt_colour
        LDA bt_bits
        LEAX ,Y
        LDB #4
        PSHS B
.column CLRB
        LSLA
        BCC .off
        LDB bt_colour
.off    STB ,X+
        LSLA                    ; the other half's bit
        DEC ,S
        BNE .column
        LEAS 1,S
        LEAY LINE_BYTES,Y
        INC bt_y
        DEC bt_repeat
        BNE .repeat
        DEC bt_rows
        BNE .row
        PULS Y
        LEAY 4,Y
        PULS X
        BRA .char
.end    PULS X,PC

* The tunnel: ring r (the distance to the nearest side, in units across and
* in 4 lines down) has colour 1 + r mod 12.
draw_tunnel
        JSR half1
        LDA #TUN_U0             ; even units
        BSR .pass
        JSR half0
        LDA #TUN_U0+1           ; odd units
.pass   STA tn_first
        LDB #TUN_Y0
        STB tn_y
.line   LDA tn_y                ; v = min(y - Y0, Y1 - y) / 4
        SUBA #TUN_Y0
        LSRA
        LSRA
        STA tn_v
        LDA #TUN_Y1
        SUBA tn_y
        LSRA
        LSRA
        CMPA tn_v
        BHS .v
        STA tn_v
.v      LDA tn_first
        LDB tn_y
        JSR unit_address
        LDA tn_first
        STA tn_u
.unit   LDA tn_u                ; h = min(u - U0, U1 - u)
        SUBA #TUN_U0
        STA tn_h
        LDA #TUN_U1
        SUBA tn_u
        CMPA tn_h
        BHS .h
        STA tn_h
.h      LDA tn_h
        CMPA tn_v
        BLS .ring
        LDA tn_v
.ring   LDY #ring_colours
        LDA A,Y
        STA ,X+
        LDA tn_u
        ADDA #2
        STA tn_u
        CMPA #TUN_U1
        BLS .unit
        INC tn_y
        LDA tn_y
        CMPA #TUN_Y1
        BLS .line
        RTS

        INCLUDE "common.inc"
        INCLUDE "bitmap16.inc"

title           FCC "KAVREL",0
subtitle        FCC "MEMO CARTRIDGE",0
help_move       FCC "JOYSTICK OR ARROWS",0
help_fire       FCC "FIRE/SPACE: COLOUR",0

* colour bytes of rings 0..47
ring_colours
        FCB $11,$22,$33,$44,$55,$66,$77,$88,$99,$AA,$BB,$CC
        FCB $11,$22,$33,$44,$55,$66,$77,$88,$99,$AA,$BB,$CC
        FCB $11,$22,$33,$44,$55,$66,$77,$88,$99,$AA,$BB,$CC
        FCB $11,$22,$33,$44,$55,$66,$77,$88,$99,$AA,$BB,$CC

* twelve colours round the rainbow: green << 4 | red, blue
rainbow
        FCB $0F,$00             ; red
        FCB $8F,$00             ; orange
        FCB $FF,$00             ; yellow
        FCB $F8,$00             ; lime
        FCB $F0,$00             ; green
        FCB $F0,$08             ; spring green
        FCB $F0,$0F             ; cyan
        FCB $80,$0F             ; azure
        FCB $00,$0F             ; blue
        FCB $08,$0F             ; violet
        FCB $0F,$0F             ; magenta
        FCB $0F,$08             ; rose
rainbow_end

palette
        FCB $00,$00             ; 0 black
        FCB $0F,$00,$8F,$00,$FF,$00,$F8,$00,$F0,$00,$F0,$08
        FCB $F0,$0F,$80,$0F,$00,$0F,$08,$0F,$0F,$0F,$0F,$08
        FCB $FF,$0F             ; 13 the ball: white at first
        FCB $22,$04             ; 14 its rim, dark blue-grey
        FCB $FF,$0F             ; 15 white
black_palette
        FILL 0,32

ball_colours
        FCB $FF,$0F             ; white
        FCB $FF,$00             ; yellow
        FCB $7F,$00             ; orange
        FCB $F7,$07             ; light green
        FCB $FA,$0F             ; pale cyan
        FCB $7F,$0F             ; pink
BALL_COLOURS    EQU (*-ball_colours)/2

* the ball, line by line, one byte per unit (two pixels)
ball_bytes
        FCB $00,$EE,$EE,$00
        FCB $0E,$ED,$DE,$E0
        FCB $0E,$DD,$DD,$E0
        FCB $ED,$FF,$DD,$DE
        FCB $ED,$FF,$DD,$DE
        FCB $ED,$DD,$DD,$DE
        FCB $ED,$DD,$DD,$DE
        FCB $ED,$DD,$DD,$DE
        FCB $ED,$DD,$DD,$DE
        FCB $ED,$DD,$DD,$DE
        FCB $ED,$DD,$DD,$DE
        FCB $ED,$DD,$DD,$DE
        FCB $ED,$DD,$DD,$DE
        FCB $0E,$DD,$DD,$E0
        FCB $0E,$ED,$DE,$E0
        FCB $00,$EE,$EE,$00
* the nibbles that stay as they were under each byte of the ball
ball_keep
        FCB $FF,$00,$00,$FF
        FCB $F0,$00,$00,$0F
        FCB $F0,$00,$00,$0F
        FILL 0,40
        FCB $F0,$00,$00,$0F
        FCB $F0,$00,$00,$0F
        FCB $FF,$00,$00,$FF

* "Frere Jacques", a traditional round: half period in cycles, frames
Q               EQU 12          ; a crotchet
C5              EQU 500000/523
D5              EQU 500000/587
E5              EQU 500000/659
F5              EQU 500000/698
G5              EQU 500000/784
A5              EQU 500000/880
G4              EQU 500000/392
tune
        FDB C5
        FCB Q
        FDB D5
        FCB Q
        FDB E5
        FCB Q
        FDB C5
        FCB Q
        FDB C5
        FCB Q
        FDB D5
        FCB Q
        FDB E5
        FCB Q
        FDB C5
        FCB Q
        FDB E5
        FCB Q
        FDB F5
        FCB Q
        FDB G5
        FCB 2*Q
        FDB E5
        FCB Q
        FDB F5
        FCB Q
        FDB G5
        FCB 2*Q
        FDB G5
        FCB Q/2
        FDB A5
        FCB Q/2
        FDB G5
        FCB Q/2
        FDB F5
        FCB Q/2
        FDB E5
        FCB Q
        FDB C5
        FCB Q
        FDB G5
        FCB Q/2
        FDB A5
        FCB Q/2
        FDB G5
        FCB Q/2
        FDB F5
        FCB Q/2
        FDB E5
        FCB Q
        FDB C5
        FCB Q
        FDB C5
        FCB Q
        FDB G4
        FCB Q
        FDB C5
        FCB 2*Q
        FDB C5
        FCB Q
        FDB G4
        FCB Q
        FDB C5
        FCB 2*Q
        FDB 0                   ; a rest before it starts again
        FCB 2*Q
        FDB 0
        FCB 0                   ; end of the tune
