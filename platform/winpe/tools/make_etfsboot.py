#!/usr/bin/env python3
"""Writes the kit's boot sector file (2048 bytes): real-mode code that the BIOS loads at 0x7C00
from an El Torito no-emulation entry; it prints what it is through the video BIOS and halts."""
import sys

MESSAGE = (b"Rekovo test boot sector (etfsboot.com of the deployment kit): "
           b"this medium starts no system. Halted.\r\n\0")
CODE = bytes([
    0xFA,              # cli
    0x31, 0xC0,        # xor ax, ax
    0x8E, 0xD8,        # mov ds, ax
    0x8E, 0xD0,        # mov ss, ax
    0xBC, 0x00, 0x7C,  # mov sp, 0x7C00
    0xFB,              # sti
    0xBE, 0x21, 0x7C,  # mov si, 0x7C00 + message (offset 33)
    0xFC,              # cld
    0xAC,              # next: lodsb
    0x08, 0xC0,        # or al, al
    0x74, 0x09,        # jz halt
    0xB4, 0x0E,        # mov ah, 0x0E (teletype output)
    0xBB, 0x07, 0x00,  # mov bx, 7
    0xCD, 0x10,        # int 0x10
    0xEB, 0xF2,        # jmp next
    0xFA,              # halt: cli
    0xF4,              # hlt
    0xEB, 0xFC,        # jmp halt
])
assert len(CODE) == 33
sector = (CODE + MESSAGE).ljust(2048, b'\0')
with open(sys.argv[1], 'wb') as f:
    f.write(sector)
