#!/usr/bin/python3
"""Writes the password vectors of OtpVectorsTest.cpp from a second, independent implementation.

Not part of the build: run it by hand (/usr/bin/python3 tests/otp/make_otp_vectors.py) when the
vectors need to change, and paste its output into the kVectors table. It shares no code with the
C++ engine: message layout and truncation are written out again here from the description of the
computation, using only hashlib.
"""

import hashlib

LABEL = b"Udbmnjquc MIXMIIYZYMYJFGO ZOPR1 CCDRvkkvpmrad Computation"
assert len(LABEL) == 57


def message(time_text, hw, seed, counter):
    assert len(hw) == 16 and len(seed) == 64
    h = hw.index(0) if 0 in hw else 16
    return LABEL + time_text.encode("ascii") + hw[:h] + seed + bytes([counter & 0xFF])


def truncate(d):
    offset = (d[63] & 0x1F) + (d[62] & 0x0F) + (d[61] & 0x07)
    v = ((d[offset] & 0x7F) << 24) | (d[offset + 1] << 16) | (d[offset + 2] << 8) | d[offset + 3]
    return "%08d" % (v % 100000000)


def seed_from(name):
    return hashlib.sha512(name.encode("ascii")).digest()


CASES = [
    # (what, seed, hw, time text, counter)
    ("counting seed, identifier without zero", bytes(range(64)),
     bytes(range(0x11, 0x21)), "201007072332", 0),
    ("zero at identifier index 5", seed_from("second service"),
     bytes([0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x00, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
            0xF0, 0x01]), "201202292010", 1),
    ("identifier all zero", bytes([0xFF] * 64), bytes(16), "200912311800", 2),
    ("identifier starting with zero", seed_from("third service"),
     bytes([0x00] + list(range(1, 16))), "209912312359", 255),
    ("counter 256 hashes 0x00", seed_from("fourth service"),
     bytes(range(0xF0, 0x100)), "200002291800", 256),
    ("counter 257, zero as last identifier byte", seed_from("fifth service"),
     bytes(list(range(0x30, 0x3F)) + [0x00]), "197001010000", 257),
    ("largest counter", seed_from("sixth service"),
     bytes([0x80] * 16), "205012311259", 2147483647),
]


def main():
    for what, seed, hw, time_text, counter in CASES:
        m = message(time_text, hw, seed, counter)
        d = hashlib.sha512(m).digest()
        print("    {\"%s\"," % what)
        print("     \"%s\"" % seed[:32].hex())
        print("     \"%s\"," % seed[32:].hex())
        print("     \"%s\", \"%s\", %d, %d," % (hw.hex(), time_text, counter, len(m)))
        print("     \"%s\"" % d[:32].hex())
        print("     \"%s\"," % d[32:].hex())
        print("     \"%s\"}," % truncate(d))


if __name__ == "__main__":
    main()
