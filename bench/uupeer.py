#!/usr/bin/env python3
"""The Python peers and checks of bench/ratios.sh, with binascii only.

  uupeer.py decode-parts OUTPUT PART...   decode a set of parts into OUTPUT:
      the lines from the begin line to "end", parts in the order of the
      numbers their names end in
  uupeer.py encode-each OUTDIR FILE...    one encoded file per input,
      OUTDIR/NAME.uue, written by a plain loop
  uupeer.py make-encoded DIR COUNT BYTES  COUNT random files of BYTES in
      DIR/plain and their sharutils-style encodings in DIR/encoded
  uupeer.py check-encoded PLAIN ENCODED...  every encoded file (whatever its
      line ends and header) decodes to the file of its begin line's name in
      PLAIN; exits 1 on the first that does not
"""
import binascii
import os
import re
import sys


def number_of(path):
    match = re.search(r"(\d+)$", path)
    return int(match.group(1)) if match else -1


def decoded_lines(lines):
    """The bytes of the data lines between the first begin line and its end."""
    started = False
    name = None
    for raw in lines:
        line = raw.rstrip(b"\r\n")
        if not started:
            if line.startswith(b"begin "):
                started = True
                name = line.split(b" ", 2)[2].decode()
            continue
        if line == b"end":
            break
        yield name, binascii.a2b_uu(line)


def decode_parts(output, parts):
    def lines():
        for part in sorted(parts, key=number_of):
            with open(part, "rb") as f:
                yield from f
    with open(output, "wb") as out:
        for _, data in decoded_lines(lines()):
            out.write(data)


def encode_each(outdir, files):
    for path in files:
        name = os.path.basename(path)
        with open(path, "rb") as f:
            data = f.read()
        with open(os.path.join(outdir, name + ".uue"), "wb") as out:
            out.write(b"begin 644 %s\n" % name.encode())
            for i in range(0, len(data), 45):
                out.write(binascii.b2a_uu(data[i:i + 45], backtick=True))
            out.write(b"`\nend\n")


def make_encoded(directory, count, size):
    plain = os.path.join(directory, "plain")
    encoded = os.path.join(directory, "encoded")
    os.makedirs(plain)
    os.makedirs(encoded)
    for i in range(count):
        name = "m%05d.bin" % i
        data = os.urandom(size)
        with open(os.path.join(plain, name), "wb") as f:
            f.write(data)
        with open(os.path.join(encoded, "m%05d.uue" % i), "wb") as out:
            out.write(b"begin 644 %s\n" % name.encode())
            for j in range(0, len(data), 45):
                out.write(binascii.b2a_uu(data[j:j + 45], backtick=True))
            out.write(b"`\nend\n")


def check_encoded(plain, files):
    for path in files:
        with open(path, "rb") as f:
            decoded = list(decoded_lines(f))
        if not decoded:
            print("uupeer.py: %s has no data after a begin line" % path, file=sys.stderr)
            return 1
        name = decoded[0][0]
        data = b"".join(d for _, d in decoded)
        with open(os.path.join(plain, name), "rb") as f:
            if f.read() != data:
                print("uupeer.py: %s does not decode to %s" % (path, name), file=sys.stderr)
                return 1
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "decode-parts":
        decode_parts(argv[2], argv[3:])
    elif len(argv) >= 3 and argv[1] == "encode-each":
        encode_each(argv[2], argv[3:])
    elif len(argv) == 5 and argv[1] == "make-encoded":
        make_encoded(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) >= 3 and argv[1] == "check-encoded":
        return check_encoded(argv[2], argv[3:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
