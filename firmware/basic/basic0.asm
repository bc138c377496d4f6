* KAVREL BASIC, internal ROM bank 0 ($0000-$3FFF): the interpreter.
* What the BASIC banks share is in basic.inc.
*
* ================================================================ conventions
* How the pieces of bank 0 meet (the interpreter, strings.inc, strfn.inc,
* stmt_devices.inc, stmt_files.inc). basic.inc's rules hold; this adds
* the interpreter's side.
*
* Registers. DP = BASIC_DP always. Y = the program text pointer in every
* statement and function handler. S is the BASIC stack: the FOR, GOSUB and
* WHILE frames live on it, below them the evaluator's pending operands.
* A routine that needs more than STACK_MARGIN bytes of stack calls
* check_stack with D = the bytes it wants (Out of memory when they would
* come closer than STACK_MARGIN to ARYEND).
*
* Statements. The dispatcher reads a token and JSRs its handler through
* stmt_table with Y just past the token. A handler returns with RTS, Y at
* the end of its statement. skip_spaces gives Z set for 0, ':', ELSE and
* ' (each ends a statement: "IF A THEN PRINT 1 ELSE PRINT 2" and
* "PRINT 1 ' note" work whatever the statement). After every statement the
* dispatcher drops all temporary strings (str_drop_temps), so a handler
* may leave temporaries behind. A handler that never returns (GOTO-like)
* sets Y and returns all the same: the dispatcher only looks at Y.
*
* Expressions. eval_expr leaves a number in FAC with VALTYP = 0, or a
* string with VALTYP = $FF and X = its descriptor. That descriptor is a
* temporary (TEMPSTR..TEMPPTR-1) or, for a plain variable or array element,
* the variable's own descriptor; either way it holds its bytes across a
* collection. The consumer calls str_free (X = the descriptor -> X = the
* bytes, B = the length; drops the newest temporary and gives its room
* back) and uses the bytes before the next allocation, or str_assign to
* store it. eval_string does eval_expr, Type mismatch for a number, then
* str_free.
*   string + string   -> str_concat (X = left, U = right descriptors)
*   string relations  -> str_compare (X = left, U = right; A = $FF/0/1)
* Strings reach the evaluator from: "..." in the text (a temporary pointing
* into the text, no copy), variables, array elements, the functions.
*
* Functions. The function table (fn_table) holds one address per FN_ byte,
* reached by JSR with Y just past the function's byte ($FF form) or past
* TOK_MID / TOK_TIMER; the handler reads its own '(', arguments and ')',
* sets VALTYP and leaves FAC or X as eval_expr does. Helpers here:
* paren_number (the "(expr)" of a numeric function into FAC), expect_open,
* expect_close. Deep nesting reaches check_stack on each '(' and each
* unary operator, never a crash.
*
* Variables. get_var creates a variable on first use (the value 0 or ""),
* (one-letter simple variables are also found through VCACHE, 26 words
* just above STACKTOP that clear_vars and basic_error empty: code that
* moves or empties the variable table calls clear_vars),
* and arrays used without DIM get 11 elements per dimension. Creating a
* simple variable moves the arrays up; ARYTAB and ARYEND follow. The
* string collector (str_collect) walks VARTAB..ARYTAB and ARYTAB..ARYEND
* as basic.inc lays them out. clear_vars empties both tables and the string
* area (RUN, CLEAR, NEW, a changed program line), and closes nothing.
*
* Output. PRINT, LIST and the messages print through OUTVEC (JSR [OUTVEC],
* A = the character, every register kept). out_column gives the column
* of the current output: CON_COL for the screen (OUTVEC = K_PUTC), OUTCOL
* otherwise; a routine that OUTVEC points at keeps OUTCOL itself (0 after
* CR). basic_error and the return to direct mode set OUTVEC back to
* K_PUTC.
*
* Files (stmt_files.inc provides these):
*   file_select_output  Y just past the '#' of PRINT #n / WRITE #n: reads
*                       n and the ',' after it, points OUTVEC at that file
*                       (errors raised with basic_error). PRINT puts
*                       OUTVEC back to K_PUTC at its end.
*   file_select_input   Y just past the '#' of INPUT #n / LINE INPUT #n:
*                       reads n and the ',' after it, selects the file.
*   file_read_line      the next line of the selected file into INBUF,
*                       ended by 0 (its CR not kept), B = its length;
*                       Input past end (62) at the end of the file.
*   files_flush         the program stopped (STOP, Break, an error back to
*                       direct mode): every file written so far must be
*                       readable.
*   files_close         closes every file (END, the program's last line,
*                       RUN, NEW, CLEAR).
*   file_load_run       RUN "name": loads the program (Y at the name), Y
*                       then where the rest of a RUN is read.
* LPRINT and LLIST (stmt_devices.inc) point OUTVEC at the printer, then
* call print_list (the body of PRINT: Y at the first item) or B1_LIST,
* then set OUTVEC back to K_PUTC.
*
* Errors. basic_error (B = the number) never returns: it sets ERR and
* ERL, then goes to the ON ERROR GOTO line when there is one (S back to
* what it was at the start of the statement), else prints the message
* (" in LINE" when a program runs) and goes back to direct mode with the
* stack emptied. Banks 1 and 2 return C set, B = the number: JSR far_error
* right after the FAR call raises it when C is set.
*
* Program text. The tokenizer drops the spaces between a line's number and
* its body. TEXT SKIPPING: NUM_BYTE, NUM_WORD and NUM_FLOAT constants hold
* any bytes (0 and ':' included); skip_statement and skip_line step over
* them, over "...", REM, ' and DATA as basic.inc describes.
* ============================================================================

        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"
        INCLUDE "keyword_tokens.inc"

* ------------------------------------------------------------------ bank 0's direct page ($6889-$68BF)
STMTSP          EQU $6889       ; 2: S at the start of the statement being run
STMTPTR         EQU $688B       ; 2: Y at the start of the statement being run
ERRTXT          EQU $688D       ; 2: the statement where the last error happened
ERRFLAG         EQU $688F       ; 1: an ON ERROR handler runs (RESUME not yet met)
KEYSEEN         EQU $6890       ; 1: KEY_HEAD when the key buffer was last looked at
STACKTOP        EQU $6891       ; 2: S with no frame on the stack
NAMEHDR         EQU $6893       ; 1: get_var: type and length of the name
NAMEPTR         EQU $6894       ; 2: get_var: the name in the text
VARFLAGS        EQU $6896       ; 1: get_var: VF_ bits
DATLIN          EQU $6897       ; 2: the line of the DATA being read
TMP1            EQU $6899       ; 2: scratch of the statement handlers
TMP2            EQU $689B       ; 2
LINEPTR         EQU $689D       ; 2: the line being run (its link)
CONTSP          EQU $689F       ; 2: S of the stopped program (CONT)
OLDPTR          EQU $68A1       ; 2: the stopped program's line (CONT)
FNFRAME         EQU $68A3       ; 2: the DEF FN call being worked out
DATNEXT         EQU $68A5       ; 2: the line READ looks at first after RESTORE
PROMPTS         EQU $68A7       ; 1: counts the lines asked for in direct mode
PRFLAGS         EQU $68A8       ; 1: PRINT: a line break is due at its end
TMP3            EQU $68A9       ; 2
FARREST         EQU $68AB       ; the trampolines' second half, to $68BF
FARREST_SIZE    EQU $68C0-FARREST
        ASSERT TMP3+2<=FARREST,"bank 0's direct page is full"

VF_DIM          EQU $01         ; get_var: DIM creates the array
VF_SIMPLE       EQU $02         ; get_var: no subscripts (FOR, DEF FN parameters)

        ORG $0000
        FCC "KAVREL"            ; identification
        FCB 1
        SETDP BASIC_DP

        AT B0_COLD
        JMP cold_start

        INCLUDE "basic/interp.inc"
        INCLUDE "basic/eval.inc"
        INCLUDE "basic/vars.inc"
        INCLUDE "basic/stmt_control.inc"
        INCLUDE "basic/stmt_console.inc"
        INCLUDE "basic/float.inc"
        INCLUDE "basic/float0.inc"
        INCLUDE "basic/strings.inc"
        INCLUDE "basic/strfn.inc"
        INCLUDE "basic/stmt_devices.inc"
        INCLUDE "basic/stmt_files.inc"
        INCLUDE "basic/hooks0.inc"

        ASSERT *<=$4000,"bank 0 is full"
