        ORG $7000
start   LDA #$12
        STA <$40
        LDX #table
.loop   LDB ,X+
        BNE .loop
        PSHS D,X,Y
        LEAU 5,PCR
        JSR [$E800]
        RTS
table   FCB 1,2,3,0
        FDB start
        FCC "text",0
        RMB 4
value   EQU *-start
        ASSERT value>0
