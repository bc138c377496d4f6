* KAVREL open firmware - internal ROM, bank 3 ($0000-$3FFF): the start
* screen and the machine's utilities, the date set-up and the tape routine.
*
* This bank runs in the cartridge window, so it never switches banks
* itself: it goes through the kernel entries of the monitor ROM.

        INCLUDE "include/kavrel.inc"

        ORG $0000

* ======================================================== start screen
menu_main
        LDS #SYS_STACK
        ANDCC #$AF
.draw   JSR draw_start_screen
.key    JSR K_GETC
        JSR upper
        CMPA #'L'
        BEQ .lang
        CMPA #CART_KEY
        BNE .table
        TST CART_OK
        BEQ .key
        JMP K_CART_START
.table        LDX #menu_table
.find   LDB ,X
        BEQ .key
        CMPA ,X
        BEQ .found
        LEAX 5,X
        BRA .find
.found  JSR [3,X]
        BRA .draw
.lang   LDA SYS_LANG
        EORA #1
        STA SYS_LANG
        BRA .draw

* key, text, what the key starts
menu_table
        FCB '0'
        FDB item_basic,K_BASIC
        FCB '1'
        FDB item_monitor,K_MONITOR
        FCB '2'
        FDB item_tape,tape_page
        FCB '3'
        FDB item_disk,disk_page
        FCB '4'
        FDB item_printer,printer_page
        FCB '5'
        FDB item_pen,pen_page
        FCB '6'
        FDB item_joysticks,joystick_page
        FCB '7'
        FDB item_music,music_page
        FCB '8'
        FDB item_modes,modes_page
        FCB 0

item_basic      FDB .fr,.en
.fr     FCC "BASIC",0
.en     FCC "BASIC",0
item_monitor    FDB .fr,.en
.fr     FCC "Moniteur",0
.en     FCC "Monitor",0
item_tape       FDB .fr,.en
.fr     FCC "Cassette",0
.en     FCC "Tape",0
item_disk       FDB .fr,.en
.fr     FCC "Disquette",0
.en     FCC "Disk",0
item_printer    FDB .fr,.en
.fr     FCC "Imprimante",0
.en     FCC "Printer",0
item_pen        FDB .fr,.en
.fr     FCC "Crayon optique",0
.en     FCC "Light pen",0
item_joysticks  FDB .fr,.en
.fr     FCC "Manettes",0
.en     FCC "Joysticks",0
item_music      FDB .fr,.en
.fr     FCC "Musique",0
.en     FCC "Music",0
item_modes      FDB .fr,.en
.fr     FCC "Modes d'affichage",0
.en     FCC "Display modes",0

MENU_ROW        EQU 9
MENU_COL        EQU 2
MENU_COL2       EQU 20
CART_KEY        EQU '9'

draw_start_screen
        LDD #WHITE*256+BLUE
        JSR K_COLOUR
        JSR K_CLS
* the title band
        LDD #BLUE*256+CYAN
        JSR K_COLOUR
        LDB #160
        LDA #' '
.band   JSR K_PUTC
        DECB
        BNE .band
        LDX #title_text
        LDD #1*256+14
        JSR big_text
        LDD #WHITE*256+BLUE
        JSR K_COLOUR
        LDX #subtitle
        LDA #5
        JSR centred_pair
* the date
        JSR date_text
        LDX #TEXT_BUF
        LDA #7
        JSR centred
* the menu, in two columns
        LDY #menu_table
        LDD #MENU_ROW*256+MENU_COL
.item   TST ,Y
        BEQ .items_done
        PSHS D
        JSR K_LOCATE
        LDD #YELLOW*256+BLUE
        JSR K_COLOUR
        LDA ,Y
        JSR K_PUTC
        LDD #WHITE*256+BLUE
        JSR K_COLOUR
        LDX #gap_text
        JSR K_PUTS
        LDX 1,Y
        JSR K_PUTS_LANG
        PULS D
        ADDA #2
        CMPA #MENU_ROW+10       ; five items in the first column
        BLO .same
        LDD #MENU_ROW*256+MENU_COL2
.same   LEAY 5,Y
        BRA .item
.items_done
* the memo cartridge, when there is a valid one
        JSR K_CART_CHECK
        BCS .no_cart
        LDA #MENU_ROW+10
        LDB #MENU_COL
        JSR K_LOCATE
        LDD #YELLOW*256+BLUE
        JSR K_COLOUR
        LDA #CART_KEY
        JSR K_PUTC
        LDD #CYAN*256+BLUE
        JSR K_COLOUR
        LDX #gap_text
        JSR K_PUTS
        LDX #CART_NAME
        JSR K_PUTS
.no_cart
* the language key
        LDD #21*256+MENU_COL
        JSR K_LOCATE
        LDD #YELLOW*256+BLUE
        JSR K_COLOUR
        LDA #'L'
        JSR K_PUTC
        LDD #WHITE*256+BLUE
        JSR K_COLOUR
        LDX #gap_text
        JSR K_PUTS
        LDX #other_language
        JSR K_PUTS_LANG
* the prompt, with the cursor after it
        LDD #GREY*256+BLUE
        JSR K_COLOUR
        LDX #prompt
        LDA #23
        JSR centred_pair
        LDD #WHITE*256+BLUE
        JMP K_COLOUR

title_text      FCC "KAVREL",0
gap_text        FCC "  ",0
subtitle        FDB .fr,.en
.fr     FCC "Micrologiciel libre du TO9+",0
.en     FCC "Open firmware for the TO9+",0
other_language  FDB .fr,.en
.fr     FCC "English",0
.en     FCC "Fran",C_CEDIL,"ais",0
prompt          FDB .fr,.en
.fr     FCC "Tapez le num",E_ACUTE,"ro de votre choix ",0
.en     FCC "Type the number of your choice ",0

* The text of the pair at X, centred on row A.
centred_pair
        PSHS B
        LDB SYS_LANG
        ASLB
        LDX B,X
        PULS B
* The text at X, centred on row A.
centred
        PSHS D,X
        CLRB
.len    TST ,X+
        BEQ .got
        INCB
        BRA .len
.got    NEGB
        ADDB #40
        LSRB
        LDA ,S
        JSR K_LOCATE
        LDX 2,S
        JSR K_PUTS
        PULS D,X,PC

* The text at X, ended by 0, drawn twice as wide and twice as high from
* row A, column B, in the colours of the cells there.
big_text
        PSHS D,X,Y,U
        LDB #40
        MUL
        ASLB
        ROLA
        ASLB
        ROLA
        ASLB
        ROLA
        ADDB 1,S
        ADCA #0
        ADDD #VIDEO
        TFR D,U                 ; U = top pixel line of the character's cells
        LDY 2,S                 ; Y = the text
.char   LDA ,Y+
        BEQ .done
        JSR K_GLYPH
        BCS .next
        LDA IO_SYSTEM
        ORA #SYS_VIDEO_HALF
        STA IO_SYSTEM
        PSHS U
        LDB #8
.line   PSHS B
        LDA ,X+
        PSHS A
        LSRA
        LSRA
        LSRA
        LSRA
        LDB #0
        PSHS X
        LDX #double_bits
        LDB A,X
        STB ,U
        STB 40,U
        LDA 2,S
        ANDA #$0F
        LDB A,X
        STB 1,U
        STB 41,U
        PULS X
        LEAS 1,S
        LEAU 80,U
        PULS B
        DECB
        BNE .line
        PULS U
        LDA IO_SYSTEM
        ANDA #~SYS_VIDEO_HALF&$FF
        STA IO_SYSTEM
.next   LEAU 2,U
        BRA .char
.done   PULS D,X,Y,U,PC

* each bit of a nibble doubled
double_bits
        FCB $00,$03,$0C,$0F,$30,$33,$3C,$3F
        FCB $C0,$C3,$CC,$CF,$F0,$F3,$FC,$FF

upper
        CMPA #'a'
        BLO .done
        CMPA #'z'
        BHI .done
        SUBA #$20
.done   RTS

* ======================================================== the date as text
* TEXT_BUF = "Nous sommes le mardi 5 mars 2024", "Today is Tuesday,
* 5 March 2024", or the unknown-date text.
date_text
        PSHS D,X,U
        LDU #TEXT_BUF
        TST DATE_OK
        BNE .known
        LDX #no_date
        JSR lang_text
        JSR buf_text
        BRA .end
.known  LDX #date_intro
        JSR lang_text
        JSR buf_text
        JSR weekday
        LDX #weekdays
        JSR name_text
        JSR buf_text
        TST SYS_LANG
        BEQ .fr
        LDA #','
        STA ,U+
.fr     LDA #' '
        STA ,U+
        LDA DATE_DAY
        JSR buf_decimal
        TST SYS_LANG
        BNE .month
        CMPA #1
        BNE .month
        LDX #first_text         ; "1er"
        JSR buf_text
.month  LDA #' '
        STA ,U+
        LDA DATE_MONTH
        DECA
        LDX #months
        JSR name_text
        JSR buf_text
        LDX #century
        JSR buf_text
        LDA DATE_YEAR
        JSR buf_two_digits
.end    CLR ,U
        PULS D,X,U,PC

* X = the French or the English text of the pair at X.
lang_text
        PSHS B
        LDB SYS_LANG
        ASLB
        LDX B,X
        PULS B,PC

* X = name A (0-based) of the table at X, which holds for each name a
* pair of texts (French, English).
name_text
        PSHS D
        ASLA
        ASLA
        LDB SYS_LANG
        ASLB
        PSHS B
        ADDA ,S+
        LDX A,X
        PULS D,PC

* Appends the text at X (without its 0) at U.
buf_text
        PSHS A
.loop   LDA ,X+
        BEQ .end
        STA ,U+
        BRA .loop
.end    PULS A,PC

* Appends A (0..99) in decimal at U, without a leading zero.
buf_decimal
        PSHS D
        CMPA #10
        BLO .units
        BSR tens
        ADDB #'0'
        STB ,U+
.units  ADDA #'0'
        STA ,U+
        PULS D,PC

* Appends A (0..99) as two decimal digits at U.
buf_two_digits
        PSHS D
        BSR tens
        ADDB #'0'
        STB ,U+
        ADDA #'0'
        STA ,U+
        PULS D,PC

* B = A / 10, A = A mod 10 (A < 100).
tens
        CLRB
.loop   CMPA #10
        BLO .done
        SUBA #10
        INCB
        BRA .loop
.done   RTS

* A = day of the week of the date (0 Sunday .. 6 Saturday), for the years
* 2000 to 2099. With y the year (minus one in January and February) and
* y = 2000 + k, y + y/4 - y/100 + y/400 = 7 * 355 + k + k/4 when k >= 0,
* and 1999 gives 2483 = 5 modulo 7.
weekday
        PSHS B,X
        LDA DATE_YEAR
        LDB DATE_MONTH
        CMPB #3
        BHS .k
        TSTA
        BEQ .y1999
        DECA
.k      TFR A,B
        LSRB
        LSRB
        PSHS B
        ADDA ,S+                ; k + k/4
        BRA .add
.y1999  LDA #5
.add    LDX #month_offsets-1
        LDB DATE_MONTH
        ADDA B,X
        ADDA DATE_DAY
.mod    CMPA #7
        BLO .done
        SUBA #7
        BRA .mod
.done   PULS B,X,PC

month_offsets
        FCB 0,3,2,5,0,3,5,1,4,6,2,4

no_date         FDB .fr,.en
.fr     FCC "Date inconnue",0
.en     FCC "Date unknown",0
date_intro      FDB .fr,.en
.fr     FCC "Nous sommes le ",0
.en     FCC "Today is ",0
first_text      FCC "er",0
century         FCC " 20",0

weekdays
        FDB .sun_fr,.sun_en,.mon_fr,.mon_en,.tue_fr,.tue_en,.wed_fr,.wed_en
        FDB .thu_fr,.thu_en,.fri_fr,.fri_en,.sat_fr,.sat_en
.sun_fr FCC "dimanche",0
.sun_en FCC "Sunday",0
.mon_fr FCC "lundi",0
.mon_en FCC "Monday",0
.tue_fr FCC "mardi",0
.tue_en FCC "Tuesday",0
.wed_fr FCC "mercredi",0
.wed_en FCC "Wednesday",0
.thu_fr FCC "jeudi",0
.thu_en FCC "Thursday",0
.fri_fr FCC "vendredi",0
.fri_en FCC "Friday",0
.sat_fr FCC "samedi",0
.sat_en FCC "Saturday",0

months
        FDB .m1f,.m1e,.m2f,.m2e,.m3f,.m3e,.m4f,.m4e,.m5f,.m5e,.m6f,.m6e
        FDB .m7f,.m7e,.m8f,.m8e,.m9f,.m9e,.m10f,.m10e,.m11f,.m11e,.m12f,.m12e
.m1f    FCC "janvier",0
.m1e    FCC "January",0
.m2f    FCC "f",E_ACUTE,"vrier",0
.m2e    FCC "February",0
.m3f    FCC "mars",0
.m3e    FCC "March",0
.m4f    FCC "avril",0
.m4e    FCC "April",0
.m5f    FCC "mai",0
.m5e    FCC "May",0
.m6f    FCC "juin",0
.m6e    FCC "June",0
.m7f    FCC "juillet",0
.m7e    FCC "July",0
.m8f    FCC "ao",U_CIRC,"t",0
.m8e    FCC "August",0
.m9f    FCC "septembre",0
.m9e    FCC "September",0
.m10f   FCC "octobre",0
.m10e   FCC "October",0
.m11f   FCC "novembre",0
.m11e   FCC "November",0
.m12f   FCC "d",E_ACUTE,"cembre",0
.m12e   FCC "December",0

        INCLUDE "files.inc"
        INCLUDE "pages.inc"

* ======================================================== $24E0: initialisation
* Entered through the jump table at $3FF6 by the reset. Power-on writes
* the date text at B3_DATE_TEXT, the six bytes from B3_INIT_CALL and the
* interface language at B3_LANGUAGE, which a cold start takes.
        AT $24E0
init_routine
        PSHS U,Y,X,B,A
        ASSERT *==B3_INIT_CALL
        LDX #B3_DATE_TEXT
        JSR B3_DATE_PARSE
        LDA SYS_LANG
        CMPA #LANG_UNSET
        BNE .lang
        LDA B3_LANGUAGE
        ANDA #1
        STA SYS_LANG
.lang   CLR APP_UNIT
        CLR APP_COLOUR
        PULS A,B,X,Y,U,PC

* ======================================================== $29C8: date parser
* X points at "dd-mm-yy" ended by $1F (one or two digits a field). Sets
* DATE_DAY, DATE_MONTH, DATE_YEAR and DATE_OK = 1, C clear; a text that is
* not a real date leaves DATE_OK = 0 and the date 0, C set.
        AT B3_DATE_PARSE
parse_date
        PSHS D,X
        BSR .field
        BCS .bad
        STA DATE_DAY
        LDA ,X+
        CMPA #'-'
        BNE .bad
        BSR .field
        BCS .bad
        STA DATE_MONTH
        LDA ,X+
        CMPA #'-'
        BNE .bad
        BSR .field
        BCS .bad
        STA DATE_YEAR
        LDA ,X
        CMPA #$1F
        BNE .bad
        LDA DATE_MONTH
        BEQ .bad
        CMPA #12
        BHI .bad
        LDX #month_days-1
        LDB A,X                 ; days in the month
        CMPA #2
        BNE .check
        LDA DATE_YEAR
        ANDA #3
        BNE .check
        INCB                    ; 29 February in a leap year
.check  LDA DATE_DAY
        BEQ .bad
        PSHS B
        CMPA ,S+
        BHI .bad
        LDA #1
        STA DATE_OK
        PULS D,X
        ANDCC #$FE
        RTS
.bad    CLR DATE_DAY
        CLR DATE_MONTH
        CLR DATE_YEAR
        CLR DATE_OK
        PULS D,X
        ORCC #1
        RTS
* one or two digits at X: A = their value, C clear; C set if no digit
.field  BSR .digit
        BCS .fdone
        PSHS A
        BSR .digit
        BCS .one
        PSHS A
        LDA 1,S
        LDB #10
        MUL
        ADDB ,S
        LEAS 2,S
        TFR B,A
        ANDCC #$FE
        RTS
.one    PULS A
        ANDCC #$FE
.fdone  RTS
* the digit at X: A = its value and X moved on, C clear; C set if none
.digit  LDA ,X
        SUBA #'0'
        BLO .nodigit
        CMPA #9
        BHI .nodigit
        LEAX 1,X
        ANDCC #$FE
        RTS
.nodigit
        ORCC #1
        RTS

month_days
        FCB 31,28,31,30,31,30,31,31,30,31,30,31

* ======================================================== $2B90: the date text
        AT B3_DATE_TEXT
date_text_place
        FCC "01-01-00"
        ASSERT *==B3_DATE_END
        FCB $1F
        ASSERT *==B3_LANGUAGE
power_on_language
        FCB 0                   ; French, unless power-on writes otherwise

* ======================================================== $32F1: write a tape byte
        AT TRAP_TAPE_WRITE_AT
tape_write_trap
        FCB TRAP_TAPE_WRITE,$39

* The tape routine: A = 1 reads a byte into A; any other A writes the
* byte in B.
tape_routine
        CMPA #1
        BEQ tape_read_trap
        TFR B,A
        BRA tape_write_trap

* ======================================================== $3338: read a tape byte
        AT TRAP_TAPE_READ_AT
tape_read_trap
        FCB TRAP_TAPE_READ,$39

* ======================================================== $3F80: file routines
* For code that runs with this bank in the cartridge window, and for the
* monitor ROM through K_CALL3. C set and FILE_ERR on failure.
        AT B3_FILE_NAME
        JMP fs_file_name
        ASSERT *==B3_FILE_SAVE
        JMP fs_save
        ASSERT *==B3_FILE_LOAD
        JMP fs_load
        ASSERT *==B3_FILE_DELETE
        JMP fs_delete
        ASSERT *==B3_DIRECTORY
        JMP fs_directory
        ASSERT *==B3_FORMAT
        JMP fs_format
        ASSERT *==B3_BOOT
        JMP fs_boot
        ASSERT *==B3_FILE_ERROR
        JMP fs_error_text

* ======================================================== $3FF3: jump table
        AT $3FF3
        ASSERT *==B3_TAPE
        JMP tape_routine
        ASSERT *==B3_INIT
        JMP init_routine
        ASSERT *==B3_MENU
        JMP menu_main
