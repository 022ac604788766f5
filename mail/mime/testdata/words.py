#!/usr/bin/env python3
"""Encoded header words made by email.header, one per line as hex:
header<TAB>a<TAB>the text in UTF-8 (words converted to the ANSI code page)
or header<TAB>r<TAB>the decoded bytes (words in other charsets stay as they are)."""
import email.charset
from email.header import Header

TEXTS = {
    "jp": ["日本語の件名です", "会議の資料（第３版）について", "ｶﾀｶﾅとひらがなとKanji", "短い"],
    "latin": ["café crème", "Grüße aus Köln", "plain ascii subject"],
}
CHARSETS = [("iso-2022-jp", "jp"), ("utf-8", "jp"), ("utf-8", "latin"), ("iso-8859-1", "latin"),
            ("shift_jis", "jp")]

for cs, group in CHARSETS:
    for enc in (email.charset.BASE64, email.charset.QP):
        charset = email.charset.Charset(cs)
        charset.header_encoding = enc
        for text in TEXTS[group]:
            for width in (76, 30):
                try:
                    header = Header(text, charset, maxlinelen=width).encode(linesep="\r\n")
                except UnicodeEncodeError:
                    continue
                if cs in ("utf-8", "iso-2022-jp"):
                    mode, expected = "a", text.encode("utf-8")
                else:
                    mode, expected = "r", text.encode(cs)
                print(header.encode("ascii").hex() + "\t" + mode + "\t" + expected.hex())
