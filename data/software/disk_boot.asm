* The boot sector of the sample disk (sector 1 of track 0, also the file
* BOOT.SYS, which keeps block 0 for it).
*
* Boot sector convention:
*   - the firmware reads sector 1 of track 0 of the face into $6800-$68FF;
*   - a boot sector starts with the four characters "BOOT"; the firmware
*     calls it (JSR) at its fifth byte, $6804;
*   - it may return (RTS) with C set when it could not start anything.
* This one is position-independent and reads the disk through the monitor's
* read-sector entry alone ($E3A7). It looks for PAINT.BIN in the directory
* of unit 0, follows the file's blocks through the allocation table into
* $7000-$9FFF, loads its machine-code segments and jumps to its start.

        INCLUDE "hardware.inc"

DIRECTORY_TRACK EQU 20
FAT_SECTOR      EQU 2           ; the allocation table
FIRST_ENTRIES   EQU 3           ; directory entries: sectors 3..16
FAT_BUFFER      EQU $6A00
ENTRY_BUFFER    EQU $6B00
SAVED_STACK     EQU $6C00
STAGE           EQU STACK_TOP   ; $7000
STAGE_END       EQU PROGRAM     ; $A000

        ORG BOOT_SECTOR
        FCC "BOOT"
boot
        PSHS CC,D,DP,X,Y,U
        STS SAVED_STACK
        LDD #DIRECTORY_TRACK*256+FAT_SECTOR
        LDX #FAT_BUFFER
        BSR read
        BCS fail
        LDB #FIRST_ENTRIES
.sector LDA #DIRECTORY_TRACK
        LDX #ENTRY_BUFFER
        BSR read
        BCS fail
.entry  PSHS B,X
        LEAY file_name,PCR
        LDB #11
.compare
        LDA ,X+
        CMPA ,Y+
        BNE .other
        DECB
        BNE .compare
        PULS B,X
        BRA found
.other  PULS B,X
        LEAX 32,X
        CMPX #ENTRY_BUFFER+256
        BNE .entry
        INCB
        CMPB #17
        BNE .sector
fail    LDS SAVED_STACK
        PULS CC,D,DP,X,Y,U
        ORCC #1
        RTS

* Sector B of track A of unit 0 into X; C set on error.
read    PSHS D,X
        CLR DISK_UNIT
        CLR DISK_TRACK
        STA DISK_TRACK+1
        STB DISK_SECTOR
        STX DISK_BUFFER
        CLR DISK_STATUS
        ANDCC #$FE
        JSR READ_SECTOR
        PULS D,X,PC

* The file's blocks, in order, into the stage: block b is track b / 2,
* sectors 1-8 (b even) or 9-16 (b odd); the table gives the next block,
* or $C1-$C8 for the last one and the sectors it uses.
found   LDB 13,X                ; first block
        LDU #STAGE
.block  CMPB #159
        BHI fail
        LDX #FAT_BUFFER+1
        ABX
        LDA ,X                  ; what follows this block
        PSHS A
        CMPA #$C0
        BHI .last
        LDA #8
        BRA .count
.last   SUBA #$C0
        CMPA #8
        BHI fail
.count  PSHS A                  ; sectors to read
        TFR B,A
        LSRA                    ; track
        ANDB #1
        LSLB
        LSLB
        LSLB
        INCB                    ; first sector
.next   CMPU #STAGE_END
        BHS fail
        TFR U,X
        BSR read
        BCS fail
        LEAU 256,U
        INCB
        DEC ,S
        BNE .next
        LEAS 1,S
        PULS B
        CMPB #$C0
        BLS .block
* The machine-code file: segments of $00, length, address, bytes; then
* $FF, $0000, start address.
        LDX #STAGE
.segment
        LDA ,X+
        BNE .end
        LDD ,X++
        LDU ,X++
        TFR D,Y
        LEAY ,Y
        BEQ .segment
.copy   LDA ,X+
        STA ,U+
        LEAY -1,Y
        BNE .copy
        BRA .segment
.end    CMPA #$FF
        LBNE fail
        LDX 2,X
        LDS SAVED_STACK         ; the firmware's stack as it called us
        LEAS 10,S
        JMP ,X

file_name       FCC "PAINT   BIN"
