* Processor benchmark workload: firmware-shaped routines called in an
* endless loop through a table of vectors: a block copy, a sieve, a CRC-16
* and a multiply-heavy loop. Variables live in the direct page.
* Assembled at $1000; entered at $1000.

VARS    EQU     $2000           ; direct page of the variables
SOURCE  EQU     $3000           ; 1 KB of pseudo-random bytes
DEST    EQU     $3400           ; copy of SOURCE
BLOCK   EQU     1024
FLAGS   EQU     $4000           ; sieve flags
N       EQU     1024
RESULTS EQU     $5000           ; 32-bit products
PAIRS   EQU     256             ; word pairs multiplied per pass
CRCLEN  EQU     256             ; bytes of DEST checksummed per pass

crc     EQU     VARS+0          ; 2 bytes
bits    EQU     VARS+2
step    EQU     VARS+3          ; 2 bytes
count   EQU     VARS+5          ; 2 bytes: primes found below N
seed    EQU     VARS+7          ; 2 bytes
passes  EQU     VARS+9          ; 2 bytes
sum     EQU     VARS+11         ; 2 bytes: sum of the high words of the products

        ORG     $1000
start   LDS     #$8000
        LDA     #VARS>>8
        TFR     A,DP
        SETDP   VARS>>8
        LDD     #0
        STD     passes
        JSR     init
main    LDY     #routines
.call   PSHS    Y
        JSR     [,Y]
        PULS    Y
        LEAY    2,Y
        CMPY    #routines+8
        BNE     .call
        LDD     passes
        ADDD    #1
        STD     passes
        BRA     main

routines FDB    copy,sieve,crc16,products

* Fills SOURCE with bytes of a 16-bit linear congruential sequence.
init    LDX     #SOURCE
        LDD     #$ACE1
        STD     seed
.loop   LDD     seed
        ASLB                    ; seed * 5 + $3619
        ROLA
        ASLB
        ROLA
        ADDD    seed
        ADDD    #$3619
        STD     seed
        STA     ,X+
        CMPX    #SOURCE+BLOCK
        BNE     .loop
        RTS

* Copies SOURCE to DEST, two words per round.
copy    PSHS    X,U
        LDX     #SOURCE
        LDU     #DEST
.loop   LDD     ,X++
        STD     ,U++
        LDD     ,X++
        STD     ,U++
        CMPX    #SOURCE+BLOCK
        BLO     .loop
        PULS    X,U,PC

* Sieve of Eratosthenes below N; the number of primes goes to count.
sieve   LDX     #FLAGS
        LDD     #$0101
.set    STD     ,X++
        CMPX    #FLAGS+N
        BLO     .set
        CLR     FLAGS
        CLR     FLAGS+1
        LDX     #2
        LDY     #0
.outer  LDA     FLAGS,X
        BEQ     .next
        LEAY    1,Y
        TFR     X,D
        STD     step
        ADDD    step
.mark   CMPD    #N
        BHS     .next
        TFR     D,U
        CLR     FLAGS,U
        ADDD    step
        BRA     .mark
.next   LEAX    1,X
        CMPX    #N
        BLO     .outer
        STY     count
        RTS

* CRC-16 (polynomial $1021, start $FFFF) of the first CRCLEN bytes of DEST.
crc16   LDX     #DEST
        LDD     #$FFFF
        STD     crc
.byte   LDA     crc
        EORA    ,X+
        STA     crc
        LDB     #8
        STB     bits
.bit    LDD     crc
        ASLB
        ROLA
        BCC     .noxor
        EORA    #$10
        EORB    #$21
.noxor  STD     crc
        DEC     bits
        BNE     .bit
        CMPX    #DEST+CRCLEN
        BNE     .byte
        RTS

* Multiplies PAIRS word pairs of DEST into RESULTS and sums the high words.
products LDX    #DEST
        LDU     #RESULTS
        LDY     #PAIRS
        LDD     #0
        STD     sum
.loop   BSR     mul16
        LDD     ,U
        ADDD    sum
        STD     sum
        LEAX    4,X
        LEAU    4,U
        LEAY    -1,Y
        BNE     .loop
        RTS

* 0,X times 2,X into the 32-bit word at 0,U.
mul16   PSHS    D
        CLR     0,U
        CLR     1,U
        LDA     1,X
        LDB     3,X
        MUL
        STD     2,U
        LDA     0,X
        LDB     3,X
        MUL
        ADDD    1,U
        STD     1,U
        BCC     .m1
        INC     0,U
.m1     LDA     1,X
        LDB     2,X
        MUL
        ADDD    1,U
        STD     1,U
        BCC     .m2
        INC     0,U
.m2     LDA     0,X
        LDB     2,X
        MUL
        ADDD    0,U
        STD     0,U
        PULS    D,PC
