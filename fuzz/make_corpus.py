#!/usr/bin/env python3
"""Writes the kept corpus of the box reader fuzz target: a few valid box
files covering every value kind and a few damaged ones. Run from the
repository root: python3 fuzz/make_corpus.py"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "box_reader")


def frame(body: bytes) -> bytes:
    head = struct.pack("<I", len(body) + 8) + body
    return head + struct.pack("<I", zlib.crc32(head) & 0xFFFFFFFF)


def skey(s: str) -> bytes:
    b = s.encode()
    return bytes([1, len(b)]) + b


def ikey(i: int) -> bytes:
    return bytes([0]) + struct.pack("<I", i)


def f64(x: float) -> bytes:
    return struct.pack("<d", x)


def count(n: int) -> bytes:
    return struct.pack("<I", n)


def sval(s: str) -> bytes:
    b = s.encode()
    return bytes([4]) + count(len(b)) + b


VALUES = [
    bytes([0]),
    bytes([1]) + f64(42),
    bytes([2]) + f64(5.0),
    bytes([3, 1]),
    sval("Corner Shop \u062f.\u0625"),
    bytes([5]) + count(3) + bytes([0, 1, 255]),
    bytes([6]) + count(2) + f64(1) + f64(-2),
    bytes([7]) + count(1) + f64(0.5),
    bytes([8]) + count(2) + bytes([1, 0]),
    bytes([9]) + count(2) + count(1) + b"a" + count(0),
    bytes([10]) + count(2) + bytes([1]) + f64(1) + sval("x"),
    bytes([11]) + count(2) + sval("name") + sval("Milk") + sval("price") + bytes([2]) + f64(3.25),
    bytes([12]) + count(2) + bytes([9]) + b"bproducts" + ikey(3) + skey("k"),
    bytes([16]) + f64(1.7e12),
    bytes([17, 3]) + b"-12",
    bytes([18]) + f64(-1) + bytes([1]),
]


def write(name: str, data: bytes) -> None:
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main() -> None:
    os.makedirs(OUT, exist_ok=True)
    every_kind = b"".join(frame(skey("k%d" % i) + v) for i, v in enumerate(VALUES))
    write("every_kind", every_kind)
    write("worked_example", frame(skey("a") + bytes([3, 1])) + frame(skey("a")))
    write("empty", b"")
    write("int_keys_and_deletes", frame(ikey(1) + VALUES[1]) + frame(ikey(4294967295) + VALUES[3])
          + frame(ikey(1)))
    write("truncated_tail", every_kind[: len(every_kind) - 5])
    flipped = bytearray(every_kind)
    flipped[len(flipped) // 2] ^= 0x04
    write("bit_flip", bytes(flipped))
    write("bad_length", frame(skey("a") + VALUES[3]) + struct.pack("<I", 5) + b"\0" * 12)
    write("unknown_type_code", frame(skey("a") + bytes([13])))
    write("bad_key_type", frame(bytes([7, 0])))
    write("count_past_body", frame(skey("a") + bytes([4]) + count(1000) + b"x"))
    write("invalid_utf8", frame(skey("a") + bytes([4]) + count(2) + b"\xc3\x28"))
    write("deep_nesting", frame(skey("a") + (bytes([10]) + count(1)) * 600 + bytes([0])))
    write("date_out_of_range", frame(skey("a") + bytes([18]) + f64(9e15) + bytes([0])))


if __name__ == "__main__":
    main()
