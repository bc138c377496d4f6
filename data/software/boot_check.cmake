# Writes the include file that holds the boot sector's last byte: the value
# that makes the sector's 256 bytes add up to 0 modulo 256.
#   cmake -DSECTOR=first-pass.bin -DOUT=boot_check.inc -P boot_check.cmake
# The first pass is assembled with BOOT_CHECK = 0 in its last byte.
file(READ ${SECTOR} hex HEX)
string(LENGTH "${hex}" digits)
if(NOT digits EQUAL 512)
  message(FATAL_ERROR "${SECTOR}: a boot sector is 256 bytes")
endif()
set(sum 0)
foreach(at RANGE 0 510 2)
  string(SUBSTRING "${hex}" ${at} 2 byte)
  math(EXPR sum "${sum} + 0x${byte}")
endforeach()
math(EXPR check "(256 - ${sum} % 256) % 256")
file(WRITE ${OUT} "BOOT_CHECK EQU ${check}\n")
