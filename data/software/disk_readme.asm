* README.TXT of the sample disk: a text file, lines ended by CR LF.

CR      EQU 13
LF      EQU 10

        ORG 0
        FCC "KAVREL SAMPLE DISK",CR,LF
        FCB CR,LF
        FCC "This disk starts by itself: boot from it",CR,LF
        FCC "and its boot sector (BOOT.SYS) loads and",CR,LF
        FCC "starts PAINT.BIN.",CR,LF
        FCB CR,LF
        FCC "PAINT.BIN  drawing with the light pen",CR,LF
        FCC "           (the mouse) in 16 colours:",CR,LF
        FCC "           hold the button to draw, click",CR,LF
        FCC "           a colour of the bar to take",CR,LF
        FCC "           it, C clears, STOP leaves.",CR,LF
        FCC "SNAKE.BIN  the game of the sample tape:",CR,LF
        FCC "           joystick 0 or the arrow keys,",CR,LF
        FCC "           fire or space to play.",CR,LF
        FCB CR,LF
        FCC "Both load at $A000 and start there.",CR,LF
