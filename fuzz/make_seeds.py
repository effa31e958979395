#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the four fuzz targets into
tests/fuzz_corpus/<target>/seed-*: the nasty cases (NaN and infinite
floats, byte 26, lone quotes, files without line ends, short and long
files) that the corpus keeps whatever the fuzzers find."""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz_corpus")


def f32(x):
    return struct.pack("<f", x)


def raw32(bits):
    return struct.pack("<I", bits)


NAN, INF = float("nan"), float("inf")
NASTY = [raw32(0x7FC00000), raw32(0xFFC00001), f32(INF), f32(-INF), f32(3.4e38), f32(-3.4e38),
         raw32(0x00000001), f32(-0.0), f32(16777217.0), f32(1e-40)]


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


# ---- read_field: the bytes are the file ----------------------------------
for name, data in {
    "empty": b"",
    "eight-empty-lines": b"\r\n" * 8,
    "blanks-and-comma": b" Bob , x\r\n",
    "quoted-comma-and-line-end": b'"a,b\r\nc" junk,d\r\n',
    "lone-quote": b'"no closing quote',
    "no-line-end": b"no line end",
    "line-end-kinds": b"a\n\rb\rc\nd\r\n\n\re",
    "byte-26-inside": b"a\x1ab,c\r\n",
    "byte-26-in-quotes": b'"a\x1ab"\r\n',
    "tabs-then-26": b"\t \t\x1a",
    "number-texts": b"1e38,-inf,nan,NaN,3.4E+38\r\n",
    "commas-only": b",,,\r\n,",
    "quoted-blanks": b'  "  x  "  \r\n',
    "quotes-inside": b'x"y"z,"","""\r\n',
    "long-line": b"q" * 3000 + b"\r\n",
    "all-bytes": bytes(range(256)),
}.items():
    write("read_field", name, data)


# ---- read_float_at: count, operations, file -------------------------------
def ops(*items):
    out = bytes([len(items) - 1])
    for kind, pos, *value in items:
        write_bit = 0x80 if kind == "w" else 0
        if -32768 <= pos <= 32767:
            out += bytes([write_bit]) + struct.pack("<h", pos)
        else:
            out += bytes([write_bit | 1]) + struct.pack("<q", pos)
        if value:
            out += value[0]
    return out


nasty_file = b"\0\0\0" + b"".join(NASTY)
write("read_float_at", "empty-file-at-4", ops(("r", 4)))
write("read_float_at", "nasty-floats", ops(*[("r", 4 + 4 * i) for i in range(len(NASTY))]) + nasty_file)
write("read_float_at", "unaligned", ops(("r", 1), ("r", 2), ("r", 3), ("r", 5), ("r", 6)) + nasty_file)
write("read_float_at", "below-one", ops(("r", 0), ("r", -1), ("r", -32768), ("w", 0, f32(1)), ("r", 1)) + b"abcd")
write("read_float_at", "far-positions",
      ops(("r", 2**63 - 1), ("r", -2**63), ("r", 2**40), ("r", 2**44 + 1), ("r", 2**31), ("r", 2**32 + 4)) + b"xyz")
write("read_float_at", "cut-by-end", ops(("r", 3), ("r", 4), ("r", 5), ("r", 6)) + b"\x01\x02\x03\x04\x05")
write("read_float_at", "write-then-read",
      ops(("w", 4, raw32(0x7FC00000)), ("r", 4), ("r", 2), ("w", 9, f32(-INF)), ("r", 8), ("r", 9)))
write("read_float_at", "write-far",
      ops(("w", 65536, f32(3.4e38)), ("r", 65535), ("r", 65536), ("w", 70000, f32(1)), ("r", 70000)) + b"\x1a\x1a")


# ---- save_load: flags, text length, text, binary -------------------------
def save(flags, text, binary=b""):
    return bytes([flags]) + struct.pack("<H", len(text)) + text + binary


def binary_of(values, size=287):
    b = bytearray(size)
    for pos, v in values.items():
        if pos - 1 + 4 > len(b):
            b.extend(b"\0" * (pos - 1 + 4 - len(b)))
        b[pos - 1:pos + 3] = v
    return bytes(b[:size]) if size >= 0 else bytes(b)


lines = [b"leather armor", b"fire", b"att", b"attacking", b"heal", b"hea", b"healing", b"", b"", b""]
for n in range(24):
    lines += [b"sword" if n % 3 == 0 else b"", b"mw" if n % 3 == 0 else b""]
lines.append(b"poi")
good_text = b"".join(line + b"\r\n" for line in lines)
good_binary = binary_of({4: f32(3), 8: f32(650), 12: f32(420), 16: f32(150), 20: f32(90), 24: f32(12),
                         28: f32(50), 32: f32(120), 36: f32(40), 56: f32(60), 152: f32(9), 156: f32(95),
                         168: f32(3), 172: f32(5), 248: f32(2), 256: f32(1234), 268: f32(7), 284: f32(4)})
write("save_load", "saved-character", save(1, good_text, good_binary))
write("save_load", "saved-character-stats", save(3, good_text, good_binary))
write("save_load", "no-binary-file", save(0, good_text))
write("save_load", "empty-files", save(1, b"", b""))
write("save_load", "nasty-floats", save(3, good_text, binary_of({4 * (i + 1): NASTY[i % len(NASTY)] for i in range(71)})))
write("save_load", "all-nan", save(3, good_text, raw32(0x7FC00000) * 72))
write("save_load", "shop-rebuilt-on-draw", save(1, good_text, binary_of({160: f32(1), 164: f32(99)})))
write("save_load", "binary-cut-in-gold", save(1, good_text, good_binary[:257]))
write("save_load", "binary-longer", save(1, good_text, good_binary + b"\xff" * 113))
write("save_load", "text-no-line-ends", save(1, b"armor,spell,att", good_binary))
write("save_load", "text-lone-quote", save(3, b'"leather\r\n' + good_text, good_binary))
write("save_load", "text-byte-26", save(1, good_text[:200] + b"\x1a" + good_text[200:], good_binary))
write("save_load", "text-quoted-commas", save(1, b'"a,b","c\r\nd"\r\n' + good_text, good_binary))
write("save_load", "text-too-many-lines", save(1, good_text + b"extra\r\n" * 40, good_binary))
write("save_load", "text-lf-cr", save(3, good_text.replace(b"\r\n", b"\n\r"), good_binary))


# ---- high_scores: flags, score, name, names file, scores file ------------
def hs(flags, score, name, names=b"", scores=b""):
    return (bytes([flags]) + (score if isinstance(score, bytes) else f32(score)) + bytes([len(name)]) + name +
            struct.pack("<H", len(names)) + names + scores)


table_names = b"".join(n + b"\r\n" for n in [b"ann", b"bob", b"cat", b"dan", b"eve", b"fay", b"gus", b"hal"])
table_scores = b"\0\0\0" + b"".join(f32(s) for s in [900, 800, 700, 600, 500, 400, 300, 200])
write("high_scores", "first-visit", hs(0, 500, b"bob"))
write("high_scores", "first-visit-zero", hs(0, 0, b"bob"))
write("high_scores", "middle-rank", hs(3, 650, b"ann", table_names, table_scores))
write("high_scores", "equal-rank-8", hs(3, 200, b"zed", table_names, table_scores))
write("high_scores", "equal-rank-1", hs(3, 900, b"zed", table_names, table_scores))
write("high_scores", "new-top", hs(3, 1e6, b"top", table_names, table_scores))
write("high_scores", "nan-score", hs(3, raw32(0x7FC00000), b"nan", table_names, table_scores))
write("high_scores", "nan-rank-8", hs(3, 250, b"x", table_names, table_scores[:31] + raw32(0x7FC00000)))
write("high_scores", "inf-scores", hs(3, INF, b"inf", table_names, b"\0\0\0" + f32(-INF) * 4 + f32(INF) * 4))
write("high_scores", "nasty-scores", hs(3, -3.4e38, b"neg", table_names, b"\0\0\0" + b"".join(NASTY[:8])))
write("high_scores", "scores-without-names", hs(2, 450, b"new", b"", table_scores))
write("high_scores", "short-names-file", hs(3, 450, b"new", b"ann\r\nbob\r\ncat", table_scores[:10]))
write("high_scores", "names-byte-26", hs(3, 450, b"new", b"ann\r\nb\x1aob\r\n" + table_names, table_scores))
write("high_scores", "names-lone-quote", hs(3, 450, b"new", b'"ann\r\nbob\r\n' + table_names, table_scores))
write("high_scores", "names-quoted-commas", hs(3, 450, b"new", b'"a,b"\r\n"c\r\nd"\r\n' + table_names, table_scores))
write("high_scores", "names-no-line-ends", hs(1, 450, b"new", b"ann,bob,cat,dan,eve,fay,gus,hal"))
write("high_scores", "typed-quoted-comma", hs(3, 650, b'"x,y"', table_names, table_scores))
write("high_scores", "typed-quote-inside", hs(3, 650, b'a"b', table_names, table_scores))
write("high_scores", "typed-leading-blanks", hs(3, 650, b'  "q', table_names, table_scores))
write("high_scores", "typed-byte-26", hs(3, 650, b"a\x1ab", table_names, table_scores))
write("high_scores", "typed-long", hs(3, 650, b"n" * 255, table_names, table_scores))
write("high_scores", "scores-file-long", hs(3, 650, b"long", table_names, table_scores + b"\xee" * 100))
