* Machine benchmark workload: a busy loop that keeps drawing on screen.
* Loaded into RAM at $A000 after the firmware has booted, and entered
* with interrupts on, so the firmware's timer interrupt keeps running.

VIDEO   EQU     $4000
SYSPORT EQU     $E7C3

        ORG     $A000
start   ANDCC   #$AF            ; interrupts on
        CLRB
frame   LDA     SYSPORT
        ORA     #$01            ; pixel half of the video window
        STA     SYSPORT
        LDX     #VIDEO
pixels  STB     ,X+
        INCB
        CMPX    #VIDEO+8000
        BNE     pixels
        LDA     SYSPORT
        ANDA    #$FE            ; colour half
        STA     SYSPORT
        LDX     #VIDEO
        TFR     B,A
colours STA     ,X+
        ADDA    #$09
        CMPX    #VIDEO+8000
        BNE     colours
        INCB
        BRA     frame
