* SNAKE - the sample tape's game (SNAKE.BIN, also on the sample disk).
*
* A machine-code file loaded at $A000 and started there. The snake runs
* over a 38 x 22 field in the text mode; joystick 0 or the arrow keys turn
* it, fire or space starts a game, STOP gives the machine back to the
* firmware (through the reset vector). Each apple makes it longer and, every
* five apples, faster. The program talks to the hardware directly: it
* needs nothing from the firmware but a way in and the reset to leave.

        INCLUDE "hardware.inc"

MAP             EQU $B000       ; 40 x 25 bytes: what each cell holds
QUEUE           EQU $B400       ; the snake's cells, tail to head: row, column
QUEUE_MASK      EQU $07FF       ; 1024 entries of 2 bytes
FIELD_TOP       EQU 2           ; playing cells: rows 2..23, columns 1..38
FIELD_BOTTOM    EQU 23
FIELD_LEFT      EQU 1
FIELD_RIGHT     EQU 38
START_LENGTH    EQU 4
START_DELAY     EQU 8           ; frames per step at first
FASTEST         EQU 3

* what a cell holds (MAP), and how it is drawn (cell_kinds)
EMPTY           EQU 0
WALL            EQU 1
BODY            EQU 2
APPLE           EQU 3
HEAD            EQU 4

* directions
UP              EQU 0
DOWN            EQU 1
LEFT            EQU 2
RIGHT           EQU 3

* variables
direction       EQU PVARS+$00
wanted          EQU PVARS+$01   ; direction asked for since the last step
head_index      EQU PVARS+$02   ; 2 bytes: offsets into QUEUE
tail_index      EQU PVARS+$04
head_row        EQU PVARS+$06
head_column     EQU PVARS+$07
new_row         EQU PVARS+$08
new_column      EQU PVARS+$09
delay           EQU PVARS+$0A   ; frames per step
wait            EQU PVARS+$0B   ; frames to the next step
score           EQU PVARS+$0C   ; 2 bytes, BCD
best            EQU PVARS+$0E   ; 2 bytes, BCD
apples          EQU PVARS+$10   ; apples since the last speed-up
blink           EQU PVARS+$11
digits          EQU PVARS+$12   ; 5 bytes: a number as text

        ORG PROGRAM
        SETDP HI(VARS)
snake
        ORCC #$50
        LDS #STACK_TOP
        LDA #HI(VARS)
        TFR A,DP
        JSR hw_init
        LDX #black_palette
        JSR set_palette
        CLR IO_MODE             ; the text mode, page 0
        CLR IO_PAGE             ; black border
        LDD #0
        STD best
        STD score               ; the status row shows 0000 before the first game
        JSR draw_field
        JSR title_screen
        LDX #usual_palette
        JSR set_palette
        JSR wait_start
.game   JSR new_game
.play   JSR wait_frame
        JSR controls
        DEC wait
        BNE .play
        LDA delay
        STA wait
        JSR advance
        BCC .play
        JSR game_over
        JSR wait_start
        BRA .game

* The walls, the status row and an empty field.
draw_field
        LDA #(((WHITE&7)<<3)|(BLUE&7)|((WHITE<8)*$40)|((BLUE<8)*$80))
        STA txt_attr
        CLRA
        CLRB
        JSR clear_rows40        ; the status row: white on blue
        LDA #(((WHITE&7)<<3)|(BLACK&7)|((WHITE<8)*$40)|((BLACK<8)*$80))
        STA txt_attr
        LDD #1*256+24
        JSR clear_rows40
        LDX #MAP
.clear  CLR ,X+
        CMPX #MAP+1000
        BNE .clear
        LDB #0
.across LDA #1                  ; rows 1 and 24
        LDX #WALL
        JSR put
        LDA #24
        JSR put
        INCB
        CMPB #40
        BNE .across
        LDA #2
.down   CLRB                    ; columns 0 and 39
        JSR put
        LDB #39
        JSR put
        INCA
        CMPA #24
        BNE .down
        LDA #(((LIGHT_YELLOW&7)<<3)|(BLUE&7)|((LIGHT_YELLOW<8)*$40)|((BLUE<8)*$80))
        STA txt_attr
        LDX #status_text
        LDD #0*256+1
        JSR text40
        LDA #(((WHITE&7)<<3)|(BLUE&7)|((WHITE<8)*$40)|((BLUE<8)*$80))
        STA txt_attr
        LDX #score_text
        LDD #0*256+20
        JSR text40
        LDX #best_text
        LDD #0*256+31
        JSR text40
        JMP show_scores

* The rules, a snake and an apple, in the field.
title_screen
        LDX #title_lines
.line   LDA ,X+
        BEQ .picture
        STA txt_attr
        LDD ,X++
        JSR text40
        BRA .line
.picture
        LDA #9
        LDB #12
.body   LDX #BODY
        JSR put
        INCB
        CMPB #27
        BNE .body
        LDX #HEAD
        JSR put
        LDB #31
        LDX #APPLE
        JSR put
        RTS

* Waits for fire or space (letting the field show the prompt blinking),
* STOP leaves.
wait_start
        JSR wait_release
.wait   JSR wait_frame
        JSR stir_random
        JSR read_controls
        BITA #CTL_FIRE
        BNE .go
        JSR check_stop
        INC blink
        LDA blink
        ANDA #31
        BNE .wait
        LDA blink               ; every 32 frames the prompt changes colour
        ANDA #32
        BEQ .bright
        LDA #(((GREY&7)<<3)|(BLACK&7)|((GREY<8)*$40)|((BLACK<8)*$80))
        BRA .show
.bright LDA #(((LIGHT_YELLOW&7)<<3)|(BLACK&7)|((LIGHT_YELLOW<8)*$40)|((BLACK<8)*$80))
.show   STA txt_attr
        LDX #prompt_text
        LDD #21*256+10
        JSR text40
        BRA .wait
.go     JMP wait_release

* STOP: back to the firmware. A is kept.
check_stop
        PSHS A
        LDA key_new
        CMPA #KEY_STOP
        BEQ .leave
        PULS A,PC
.leave  CLR IO_SOUND
        JMP [RESET_VECTOR]

* A new game: empty field, the snake in the middle heading right, an apple.
new_game
        LDA #(((WHITE&7)<<3)|(BLACK&7)|((WHITE<8)*$40)|((BLACK<8)*$80))
        STA txt_attr
        LDD #FIELD_TOP*256+FIELD_BOTTOM
        JSR clear_rows40
        LDA #FIELD_TOP          ; clear_rows40 took the side walls too
.walls  LDX #WALL
        CLRB
        JSR put
        LDB #39
        JSR put
        INCA
        CMPA #FIELD_BOTTOM+1
        BNE .walls
        JSR clear_map
        LDD #0
        STD score
        STD tail_index
        CLR apples
        LDA #START_DELAY
        STA delay
        STA wait
        LDA #RIGHT
        STA direction
        STA wanted
        LDD #QUEUE_MASK-1       ; the first cell goes to entry 0, the tail
        STD head_index
        LDD #12*256+8
.body   STD new_row
        JSR push_head
        LDX #BODY
        JSR put
        INCB
        CMPB #8+START_LENGTH
        BNE .body
        LDA head_row
        LDB head_column
        LDX #HEAD
        JSR put
        JSR place_apple
        JMP show_scores

* Empties the map inside the walls.
clear_map
        LDA #FIELD_TOP
.row    LDB #FIELD_LEFT
.cell   PSHS A
        JSR map_address
        CLR ,X
        PULS A
        INCB
        CMPB #FIELD_RIGHT+1
        BNE .cell
        INCA
        CMPA #FIELD_BOTTOM+1
        BNE .row
        RTS

* The controls, read every frame: the direction asked for is kept for the
* next step, unless it would turn the snake back on itself.
controls
        JSR read_controls
        JSR check_stop
        LDB #UP
        BITA #CTL_UP
        BNE .turn
        LDB #DOWN
        BITA #CTL_DOWN
        BNE .turn
        LDB #LEFT
        BITA #CTL_LEFT
        BNE .turn
        LDB #RIGHT
        BITA #CTL_RIGHT
        BNE .turn
        RTS
.turn   TFR B,A
        EORA #1                 ; the opposite direction
        CMPA direction
        BEQ .done
        STB wanted
.done   RTS

* One step of the snake. C set when it hit a wall or itself.
advance
        LDB wanted
        STB direction
        LDX #moves
        LSLB
        ABX
        LDA head_row
        ADDA ,X
        STA new_row
        LDB head_column
        ADDB 1,X
        STB new_column
        JSR map_address
        LDA ,X
        CMPA #APPLE
        BEQ .eat
        JSR drop_tail           ; the tail moves on first: the head may take its cell
        LDA new_row
        LDB new_column
        JSR map_address
        LDA ,X
        BNE .hit
        BRA .move
.eat    JSR ate_apple
.move   LDA head_row            ; the old head becomes body
        LDB head_column
        LDX #BODY
        JSR put
        LDD new_row
        JSR push_head
        LDX #HEAD
        JSR put
        ANDCC #$FE
        RTS
.hit    ORCC #1
        RTS

* The cell at the tail is left empty.
drop_tail
        LDX #QUEUE
        LDD tail_index
        LEAX D,X
        LDD ,X
        LDX #EMPTY
        JSR put
        LDD tail_index
        ADDD #2
        ANDA #HI(QUEUE_MASK)
        STD tail_index
        RTS

* Adds the cell new_row, new_column at the head of the queue; it becomes
* head_row, head_column. A, B = the cell.
push_head
        PSHS X
        LDD head_index
        ADDD #2
        ANDA #HI(QUEUE_MASK)
        STD head_index
        LDX #QUEUE
        LEAX D,X
        LDD new_row
        STD ,X
        STD head_row
        PULS X,PC

* An apple: score, speed, a new apple, a sound.
ate_apple
        LDA score+1
        ADDA #1
        DAA
        STA score+1
        LDA score
        ADCA #0
        DAA
        STA score
        INC apples
        LDA apples
        CMPA #5
        BNE .apple
        CLR apples
        LDA delay
        CMPA #FASTEST
        BLS .apple
        DEC delay
.apple  JSR place_apple
        JSR show_scores
        LDX #40
        LDB #40
        JSR beep
        LDX #60
        LDB #28
        JMP beep

* An apple on a random empty cell.
place_apple
.try    JSR rand
        LDB #FIELD_BOTTOM-FIELD_TOP+1
        MUL
        ADDA #FIELD_TOP
        PSHS A
        JSR rand
        LDB #FIELD_RIGHT-FIELD_LEFT+1
        MUL
        ADDA #FIELD_LEFT
        TFR A,B
        PULS A
        PSHS D
        JSR map_address
        TST ,X
        PULS D
        BNE .try
        LDX #APPLE
        JMP put

* The scores, four digits each.
show_scores
        LDA #(((LIGHT_YELLOW&7)<<3)|(BLUE&7)|((LIGHT_YELLOW<8)*$40)|((BLUE<8)*$80))
        STA txt_attr
        LDD score
        JSR bcd_text
        LDX #digits
        LDD #0*256+26
        JSR text40
        LDD best
        JSR bcd_text
        LDX #digits
        LDD #0*256+36
        JMP text40

* The four BCD digits of D as text at `digits`.
bcd_text
        LDX #digits
        BSR .byte
        TFR B,A
        BSR .byte
        CLR ,X
        RTS
.byte   PSHS A
        LSRA
        LSRA
        LSRA
        LSRA
        ADDA #'0'
        STA ,X+
        PULS A
        ANDA #$0F
        ADDA #'0'
        STA ,X+
        RTS

* The end of a game: a falling sound, the best score, the prompt.
game_over
        LDX #over_text
        LDA #(((LIGHT_RED&7)<<3)|(BLACK&7)|((LIGHT_RED<8)*$40)|((BLACK<8)*$80))
        STA txt_attr
        LDD #12*256+15
        JSR text40
        LDB #60
.fall   LDX #12
        JSR beep
        ADDB #6
        CMPB #240
        BLO .fall
        LDD score
        CMPD best
        BLS .shown
        STD best
        JSR show_scores
.shown  LDB #50                 ; a second before a new game may start
.pause  JSR wait_frame
        DECB
        BNE .pause
        RTS

* The cell at row A, column B shows kind X (EMPTY..HEAD), and the map
* keeps it (a head is kept as body). A, B are kept.
put
        PSHS D,X,U
        JSR map_address
        LDA 3,S
        CMPA #HEAD
        BNE .keep
        LDA #BODY
.keep   STA ,X
        LDX #cell_kinds
        LDB 3,S
        LDA #3
        MUL
        LEAX D,X
        LDA ,X                  ; colour byte
        STA txt_attr
        LDU 1,X                 ; form bytes
        LDD ,S
        JSR cell_address
        JSR put_cell
        PULS D,X,U,PC

* The map byte of row A, column B, in X.
map_address
        PSHS D
        LDB #LINE_BYTES
        MUL
        ADDB 1,S
        ADCA #0
        ADDD #MAP
        TFR D,X
        PULS D,PC

        INCLUDE "common.inc"
        INCLUDE "text40.inc"

* rows and columns that each direction moves by
moves   FCB -1,0,1,0,0,-1,0,1

* colour byte and form bytes of each kind of cell
cell_kinds
        FCB (((WHITE&7)<<3)|(BLACK&7)|((WHITE<8)*$40)|((BLACK<8)*$80))
        FDB form_empty
        FCB (((RED&7)<<3)|(GREY&7)|((RED<8)*$40)|((GREY<8)*$80))
        FDB form_wall
        FCB (((GREEN&7)<<3)|(BLACK&7)|((GREEN<8)*$40)|((BLACK<8)*$80))
        FDB form_body
        FCB (((LIGHT_RED&7)<<3)|(BLACK&7)|((LIGHT_RED<8)*$40)|((BLACK<8)*$80))
        FDB form_apple
        FCB (((LIGHT_GREEN&7)<<3)|(BLACK&7)|((LIGHT_GREEN<8)*$40)|((BLACK<8)*$80))
        FDB form_head

form_empty
        FILL 0,8
form_wall
        FCB %11110111
        FCB %11110111
        FCB %11110111
        FCB %00000000
        FCB %01111111
        FCB %01111111
        FCB %01111111
        FCB %00000000
form_body
        FCB %00111100
        FCB %01111110
        FCB %11111111
        FCB %11111111
        FCB %11111111
        FCB %11111111
        FCB %01111110
        FCB %00111100
form_apple
        FCB %00000100
        FCB %00001000
        FCB %01101100
        FCB %11111110
        FCB %11111110
        FCB %11111110
        FCB %01111100
        FCB %00101000
form_head
        FCB %00111100
        FCB %01111110
        FCB %10011001
        FCB %10011001
        FCB %11111111
        FCB %11111111
        FCB %01111110
        FCB %00111100

black_palette
        FILL 0,32

status_text     FCC "KAVREL SNAKE",0
score_text      FCC "SCORE",0
best_text       FCC "BEST",0
over_text       FCC "GAME OVER",0
prompt_text     FCC "FIRE OR SPACE: PLAY",0

* colour byte, row, column, text; ended by a 0 colour byte
title_lines
        FCB (((LIGHT_GREEN&7)<<3)|(BLACK&7)|((LIGHT_GREEN<8)*$40)|((BLACK<8)*$80)),5,15
        FCC "S N A K E",0
        FCB (((WHITE&7)<<3)|(BLACK&7)|((WHITE<8)*$40)|((BLACK<8)*$80)),12,12
        FCC "EAT THE APPLES,",0
        FCB (((WHITE&7)<<3)|(BLACK&7)|((WHITE<8)*$40)|((BLACK<8)*$80)),13,5
        FCC "AVOID THE WALLS AND YOUR TAIL.",0
        FCB (((LIGHT_CYAN&7)<<3)|(BLACK&7)|((LIGHT_CYAN<8)*$40)|((BLACK<8)*$80)),16,8
        FCC "JOYSTICK 0 OR ARROW KEYS",0
        FCB (((LIGHT_YELLOW&7)<<3)|(BLACK&7)|((LIGHT_YELLOW<8)*$40)|((BLACK<8)*$80)),21,10
        FCC "FIRE OR SPACE: PLAY",0
        FCB (((GREY&7)<<3)|(BLACK&7)|((GREY<8)*$40)|((BLACK<8)*$80)),23,15
        FCC "STOP: QUIT",0
        FCB 0
