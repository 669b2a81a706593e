#!/usr/bin/env python3
"""Writes the seed inputs of fuzz/corpus/<target>/seed-*, laid out the way each target's
FuzzedDataProvider reads them (texts from the front, numbers and flags from the back).
Regression inputs (files not named seed-*) are kept by hand and never rewritten here."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


class Input:
    def __init__(self):
        self.front = b""
        self.back = []  # bytes in the order they are consumed (from the end)

    def byte(self, v):
        self.back.append(v & 0xFF)
        return self

    def flag(self, v):
        return self.byte(1 if v else 0)

    def int64(self, v):
        for b in struct.pack(">q", v)[::-1]:
            self.back.append(b)
        return self

    def string(self, s):  # ConsumeRandomLengthString
        if isinstance(s, str):
            s = s.encode()
        self.front += s.replace(b"\\", b"\\\\") + b"\\x"
        return self

    def text(self, s, utf16=False):  # Fuzz::Text
        self.flag(utf16)
        return self.string(s.encode("utf-16-le") if utf16 else s)

    def rest(self, s, utf16=False):  # Fuzz::RestText / the remaining bytes
        if isinstance(s, str):
            s = s.encode("utf-16-le") if utf16 else s.encode()
        self.rest_bytes = s
        return self

    def rest_text(self, s, utf16=False):
        self.flag(utf16)
        return self.rest(s, utf16)

    def bytes(self):
        return self.front + getattr(self, "rest_bytes", b"") + bytes(reversed(self.back))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data.bytes() if isinstance(data, Input) else data)


# format: argument count, then per argument a flag (number or text), then the template.
def fmt(name, args, template):
    i = Input().byte(len(args))
    for a in args:
        if isinstance(a, int):
            i.flag(True).int64(a)
        else:
            i.flag(False).text(a)
    write("format", name, i.rest_text(template))


fmt("indexed", ["t1.FName", 42], "select %0:s from x where id=%1:d and y like '%%%0:s%%'")
fmt("plain", ["a", 7, "%1:s"], "%s=%d; %s; 100%")
fmt("date", ["2024", "03", "01"], " %0:s-%1:s-%2:s %3:s %9:d %x %5s")
fmt("utf16", ["名称"], "%0:S 中文 %%")

# json: start mark, end mark, need-end flag, then the text.
def json(name, start, end, need, text):
    write("json", name, Input().text(start).text(end).flag(need).rest_text(text))


json("message", '"message":"', '"', False, '{"code":1,"message":"\\u624b\\u673a\\u53f7\\u4e0d\\u5b58\\u5728"}')
json("cut", "[", "]", True, "a[b[c\\u4e")
json("upper", "", "", False, "\\U4E2D\\uD83D\\uDE00x\\\\u")

# encodings: key, plain text, then the stored (hex) text.
def enc(name, key, plain, stored):
    write("encodings", name, Input().string(key).string(plain).rest_text(stored))


enc("remembered", "k3y!", "2024-01-01 10:00291294297", "8C2F0B6E1A5D3C4B9F0E1D2C3B4A5968")
enc("short", "", "a", "00112233445566778899")
enc("odd", "12345678", "\x00\x01", "ABCDEF0123456789A")

# updatelist: the list text.
write("updatelist", "list", Input().rest_text("VER 1.0.0.21\r\nMIN\t1.0.0.15\r\n"))
write("updatelist", "short", Input().rest_text("VER1"))
write("updatelist", "gbk", Input().rest_text("VER1.0.0.21\r\n最低版 1.0.0.15\r\nXYZ9.9"))
write("updatelist", "empty-first", Input().rest_text("\r\nVER1.0.0.21"))

# conditions: the saved text.
sep, rec = "\\t", "\\n"
def record(*fields):
    return sep.join(fields) + rec

write("conditions", "three", Input().rest_text(
    record("名称", "", "t3.FName", "S", "", "like", "", "and", "abc")
    + record("店号", "", "t1.FStockID", "", "(", "=", "", "or", "5")
    + record("上传时间", "", "t1.FUpLoadTime", "D", "", "=", ")", "and", "20200301")))
write("conditions", "typed", Input().rest_text(
    record("价格", "X", "t2.FPrice", "N", "((", ">=", "", "and", "-1.5")
    + record("编码", "X", "p.FCode", "s", "", "not like", "))", "or", "a'b\\c\"d")
    + record("名称", "", "t3.FName", "S", "", "=", "", "and", "")))
write("conditions", "tampered", Input().rest_text(
    record("名称", "", "t3.FName;drop table x", "S", "", "=", "", "and", "x")
    + record("店号", "", "t1.FStockID", "", "", "=", "", "and", "1 or 1=1")
    + record("上传时间", "", "t1.FUpLoadTime", "D", "", "<>", "", "and", "2020-03-01")))

# ini: section, key, value, then the file's bytes.
def ini(name, section, key, value, content):
    i = Input().byte(section).byte(key).text(value)
    i.rest(content)
    write("ini", name, i)


ini("crlf", 2, 3, "1001", b"; note\r\n[other]\r\nuser=9\r\n[lumo_cy]\r\nuser=\xD6\xD0\r\nPass=AB\r\n")
ini("lf", 0, 0, "x=y", b"[s]\na=1\nb = 2\n[t]\nk=3\n")
ini("bom", 1, 2, "v", b"\xEF\xBB\xBF[t]\r\nk=1\r\n[s]\r\na=\r\n")
ini("nobreak", 0, 1, "2", b"[S]\n  a = 1  \n;b=3\n[s]\nb=4")

# stringlist: mode, then the mode's own settings, then the text or bytes.
write("stringlist", "lines", Input().byte(0).byte(0).rest_text("a\r\nb\n\rc\r\r\n"))
write("stringlist", "lines-pipe", Input().byte(0).byte(2).rest_text("x|y||z"))
write("stringlist", "delimited", Input().byte(1).byte(0).byte(0).flag(False).rest_text('a, "b c" ,"d""e",,\t f'))
write("stringlist", "delimited-strict", Input().byte(1).byte(1).byte(1).flag(True).rest_text("a; 'b;c' ;'';x"))
write("stringlist", "load-utf8", Input().byte(2).byte(0).rest(b"\xEF\xBB\xBFx\r\n\xE5\xBA\x97\r\n"))
write("stringlist", "load-utf16", Input().byte(2).byte(0).rest(b"\xFF\xFEx\x00\r\x00\n\x00"))
write("stringlist", "load-gbk", Input().byte(2).byte(5).rest(b"\xB5\xEA\r\nab\xD6"))

# zip: the archive itself.
import io
import zipfile


def archive(name, entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for entry, data, mode, method in entries:
            info = zipfile.ZipInfo(entry)
            info.create_system = 3  # Unix: the mode below carries the file type
            info.external_attr = mode << 16
            info.compress_type = method
            z.writestr(info, data)
    write("zip", name, buf.getvalue())


D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
archive("program", [("lumo_cy.exe", b"#!/bin/sh\necho hi\n" * 20, 0o100755, D), ("lumo_cy.exe.sig", b"\x01" * 64, 0o100644, S)])
archive("folders", [("a/", b"", 0o40755, S), ("a/b/c.txt", b"c", 0o100644, D), ("d\\e.txt", b"e", 0o100644, S)])
archive("link", [("ok.txt", b"x", 0o100644, S), ("evil", b"/etc", 0o120777, S)])
archive("dotdot", [("a/../../x.txt", b"x", 0o100644, S)])
archive("absolute", [("/tmp/x.txt", b"x", 0o100644, S)])
