* The boot sector of the sample disk (sector 1 of track 0, also the file
* BOOT.SYS, which keeps block 0 for it).
*
* The firmware's boot convention: it reads sector 1 of track 0 of the unit
* into $6800-$68FF and, when the sector starts with the characters "BOOT"
* and its 256 bytes add up to 0 (modulo 256), jumps to $6804 with the unit
* in A and S at the top of its system stack ($6800). There is nothing to
* return to.
*
* This one looks for PAINT.BIN in the directory of its unit, follows the
* file's blocks through the allocation table into $7000-$9FFF, loads its
* machine-code segments and jumps to its start. It reads the disk through
* the monitor's read-sector entry ($E3A7) alone. When it cannot, it says so
* through the kernel's text output and goes back to the start screen at
* the next key. The last byte makes the sum; the build computes it.

        INCLUDE "hardware.inc"
        INCLUDE "boot_check.inc"        ; BOOT_CHECK, made by the build

DIRECTORY_TRACK EQU 20
FAT_SECTOR      EQU 2           ; the allocation table
FIRST_ENTRIES   EQU 3           ; directory entries: sectors 3..16
FAT_BUFFER      EQU $6A00
ENTRY_BUFFER    EQU $6B00
BOOT_UNIT       EQU $6C00
STAGE           EQU STACK_TOP   ; $7000
STAGE_END       EQU PROGRAM     ; $A000

        ORG BOOT_SECTOR
        FCC "BOOT"
boot
        STA BOOT_UNIT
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
fail    LEAX not_found,PCR
        JSR K_PUTS
        JSR K_GETC
        JMP K_MENU

* Sector B of track A of the boot unit into X; C set on error.
read    PSHS D,X
        LDA BOOT_UNIT
        STA DISK_UNIT
        CLR DISK_TRACK
        LDD ,S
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
        JMP [2,X]

file_name       FCC "PAINT   BIN"
not_found       FCB CR
                FCC "PAINT.BIN ?",0

        AT BOOT_SECTOR+255,0
        FCB BOOT_CHECK
