* KAVREL open firmware - internal ROM, banks 0 to 2 ($0000-$3FFF): kept
* for the BASIC interpreter. Nothing runs here yet.

        ORG $0000
        FCC "KAVREL"
        FCB 1
