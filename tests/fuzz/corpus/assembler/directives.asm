        SETDP $68
a       = $6810
        AT $10
        LDA a
        FILL $FF,3
b:      EQU HI(a)+LO(a)
        END
