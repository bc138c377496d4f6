* PAINT - the sample disk's light pen drawing program (PAINT.BIN, started
* by the disk's boot sector).
*
* 160 x 200 in 16 colours. Drawing with the light pen (the mouse over the
* picture, button held) on a white page; clicking a colour of the bar at
* the bottom takes that colour. C clears the page, STOP gives the machine
* back to the firmware (through the reset vector).
*
* The pen's position comes from the monitor's light pen entry ($FAA1: X,
* Y, C set when the pen is off the picture); its button is bit 1 of $E7C3.

        INCLUDE "hardware.inc"

PAGE_Y0         EQU 10          ; the page: lines 10..183
PAGE_Y1         EQU 183
GAP_Y           EQU 184         ; lines 184-185: black, between the page and the bar
BAR_Y           EQU 186         ; lines 186-199: the colours, 5 units each
SWATCH_UNITS    EQU 5
UNITS           EQU 80
PAGE_COLOUR     EQU 7           ; white
BRUSH_ABOVE     EQU 2           ; the brush: one unit (2 pixels) by 4 lines,
BRUSH_LINES     EQU 4           ;   from 2 lines above the pen

* variables
colour          EQU PVARS+$00   ; colour in use, 0..15
pen_down        EQU PVARS+$01   ; the button was held on the page at the last frame
pen_unit        EQU PVARS+$02
pen_line        EQU PVARS+$03
last_unit       EQU PVARS+$04
last_line       EQU PVARS+$05
line_dx         EQU PVARS+$06   ; line drawing
line_dy         EQU PVARS+$07
line_sx         EQU PVARS+$08
line_sy         EQU PVARS+$09
line_error      EQU PVARS+$0A   ; 2 bytes
line_twice      EQU PVARS+$0C   ; 2 bytes
brush_left      EQU PVARS+$0E
pick_before     EQU PVARS+$0F   ; the button was held on the bar

        ORG PROGRAM
        SETDP HI(VARS)
paint
        ORCC #$50
        LDS #STACK_TOP
        LDA #HI(VARS)
        TFR A,DP
        JSR hw_init
        LDX #usual_palette
        JSR set_palette
        LDA #MODE_BITMAP16
        STA IO_MODE
        LDA #BLUE
        STA IO_PAGE             ; page 0, blue border
        CLRA
        JSR clear16
        JSR draw_title
        JSR clear_page
        CLR colour              ; black to start with
        JSR draw_bar
        CLR pen_down
        CLR pick_before
.frame  JSR wait_frame
        JSR poll_keys
        LDA key_new
        CMPA #KEY_STOP
        BEQ .leave
        ANDA #$DF               ; either case
        CMPA #'C'
        BNE .pen
        JSR clear_page
.pen    JSR pen
        BRA .frame
.leave  JMP [RESET_VECTOR]

* The title bar.
draw_title
        LDD #0*256+UNITS
        STA r_u0
        STB r_u1
        LDD #0*256+PAGE_Y0
        STA r_y0
        STB r_y1
        LDA #BLUE*$11
        STA r_col
        JSR fill16
        LDA #BLUE
        STA txt_bg
        LDA #WHITE
        STA txt_fg
        LDX #title_text
        LDD #1*256+0
        JSR text16
        LDA #LIGHT_YELLOW
        STA txt_fg
        LDX #clear_text
        LDD #1*256+13
        JMP text16

* The page, all white.
clear_page
        LDD #0*256+UNITS
        STA r_u0
        STB r_u1
        LDD #PAGE_Y0*256+PAGE_Y1+1
        STA r_y0
        STB r_y1
        LDA #PAGE_COLOUR*$11
        STA r_col
        JMP fill16

* The sixteen colours; the one in use is marked by a square in its middle,
* white on the dark colours, black on the light ones.
draw_bar
        LDD #BAR_Y*256+200
        STA r_y0
        STB r_y1
        CLRA
.swatch PSHS A
        LDB #SWATCH_UNITS
        MUL
        STB r_u0
        ADDB #SWATCH_UNITS
        STB r_u1
        LDA ,S
        LDB #$11
        MUL
        STB r_col
        JSR fill16
        PULS A
        INCA
        CMPA #16
        BNE .swatch
        LDD #(BAR_Y+4)*256+BAR_Y+10
        STA r_y0
        STB r_y1
        LDA colour
        LDB #SWATCH_UNITS
        MUL
        INCB
        STB r_u0
        ADDB #SWATCH_UNITS-2
        STB r_u1
        LDX #mark_colours
        LDA colour
        LDA A,X
        STA r_col
        JMP fill16

mark_colours
        FCB WHITE*$11,WHITE*$11,BLACK,BLACK,WHITE*$11,WHITE*$11,BLACK,BLACK
        FCB WHITE*$11,BLACK,BLACK,BLACK,BLACK,BLACK,BLACK,BLACK

* One look at the light pen: draw while its button is held on the page,
* take a colour when it is pressed on the bar.
pen
        JSR LIGHT_PEN           ; X = 0..319, Y = 0..199; C set off the picture
        BCS .up
        LDA IO_SYSTEM
        BITA #SYS_PEN_BUTTON
        BEQ .up
        TFR Y,D
        CMPB #BAR_Y
        BHS .bar
        CLR pick_before
        CMPB #PAGE_Y0
        BLO .up
        CMPB #PAGE_Y1
        BHI .up
        STB pen_line
        TFR X,D                 ; unit = x / 4
        LSRA
        RORB
        LSRA
        RORB
        STB pen_unit
        TST pen_down
        BEQ .dot
        JSR draw_line           ; from the last point, so that fast strokes stay whole
        BRA .last
.dot    LDA pen_unit
        LDB pen_line
        JSR brush
.last   LDD pen_unit
        STD last_unit
        LDA #1
        STA pen_down
        RTS
.up     CLR pen_down
        CLR pick_before
        RTS
.bar    CLR pen_down
        TST pick_before
        BNE .done               ; one colour per press
        INC pick_before
        TFR X,D                 ; swatch = x / 20
        LDA #0
        PSHS A
.divide CMPD #20
        BLO .chosen
        SUBD #20
        INC ,S
        BRA .divide
.chosen PULS A
        CMPA #15
        BLS .take
        LDA #15
.take   STA colour
        JSR draw_bar
        LDX #30                 ; a click
        LDB #60
        JSR beep
.done   RTS

* The brush at unit A, line B: one unit by BRUSH_LINES lines of the colour
* in use, kept inside the page.
brush
        PSHS D,X
        JSR unit_half
        SUBB #BRUSH_ABOVE
        CMPB #PAGE_Y0
        BHS .top
        LDB #PAGE_Y0
.top    JSR unit_address
        LDA #BRUSH_LINES
        STA brush_left
        LDA colour
        PSHS B
        LDB #$11
        MUL
        TFR B,A
        PULS B
.line   CMPB #PAGE_Y1
        BHI .done
        STA ,X
        LEAX LINE_BYTES,X
        INCB
        DEC brush_left
        BNE .line
.done   PULS D,X,PC

* Brushes every point of the line from (last_unit, last_line) to
* (pen_unit, pen_line), as Bresenham's algorithm steps them.
draw_line
        LDA pen_unit            ; dx = |u1 - u0|, sx = direction
        SUBA last_unit
        LDB #1
        BCC .dx
        NEGA
        LDB #-1
.dx     STA line_dx
        STB line_sx
        LDA pen_line            ; dy = |y1 - y0|, sy
        SUBA last_line
        LDB #1
        BCC .dy
        NEGA
        LDB #-1
.dy     STA line_dy
        STB line_sy
        LDB line_dx             ; error = dx - dy
        CLRA
        PSHS D
        LDB line_dy
        CLRA
        PSHS D
        LDD 2,S
        SUBD ,S++
        LEAS 2,S
        STD line_error
.point  LDA last_unit
        LDB last_line
        JSR brush
        CMPA pen_unit
        BNE .step
        CMPB pen_line
        BEQ .done
.step   LDD line_error          ; twice = 2 x error
        LSLB
        ROLA
        STD line_twice
        LDB line_dy             ; twice > -dy: step across
        CLRA
        NEGB
        BEQ .across             ; dy = 0: -dy = 0 < twice unless twice <= 0
        COMA
.across CMPD line_twice
        BGE .no_across
        LDB line_dy
        CLRA
        PSHS D
        LDD line_error
        SUBD ,S++
        STD line_error
        LDA last_unit
        ADDA line_sx
        STA last_unit
.no_across
        LDB line_dx             ; twice < dx: step down
        CLRA
        CMPD line_twice
        BLE .point
        LDB line_dx
        CLRA
        ADDD line_error
        STD line_error
        LDA last_line
        ADDA line_sy
        STA last_line
        BRA .point
.done   RTS

        INCLUDE "common.inc"
        INCLUDE "bitmap16.inc"

title_text      FCC "KAVREL PAINT",0
clear_text      FCC "C:CLEAR",0
