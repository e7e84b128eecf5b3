#!/usr/bin/env python3
"""Writes binary-renamed.ofx: a small PNG picture (16 x 8 pixels of noise) saved under a
statement's extension. The bytes come from a fixed seed, so the file is the same on every run."""
import random
import struct
import zlib
from pathlib import Path


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main() -> None:
    rng = random.Random(20210315)
    width, height = 16, 8
    rows = b"".join(b"\x00" + bytes(rng.randrange(256) for _ in range(width * 3)) for _ in range(height))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    Path(__file__).parent.joinpath("ofx", "binary-renamed.ofx").write_bytes(png)


if __name__ == "__main__":
    main()
