#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/TARGET/.

Each seed is small and stands for one shape the parser meets: a table with
each kind of field, a memo of the plain shape and one that is not, a
template line with nested markers, a store file in each encoding. Run it
again after changing a seed here; the files are checked in.
"""
import os
import struct
import sys

SEP = b"\n--8<--\n"
HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- FoxPro tables --------------------------------------------------------

def julian(year, month, day):
    a = (14 - month) // 12
    y = year + 4800 - a
    m = month + 12 * a - 3
    return day + (153 * m + 2) // 5 + 365 * y + y // 4 - y // 100 + y // 400 - 32045


def t_value(year, month, day, ms):
    return struct.pack("<iI", julian(year, month, day), ms)


class Memo:
    def __init__(self, block=64):
        self.block = block
        self.data = bytearray(struct.pack(">II", 0, block) + b"\0" * (512 - 8))
        self.next = len(self.data) // block
        self.data[0:4] = struct.pack(">I", self.next)

    def add(self, text):
        at = self.next
        body = struct.pack(">II", 1, len(text)) + text
        padded = len(body) + (-len(body)) % self.block
        self.data += body + b"\0" * (padded - len(body))
        self.next += padded // self.block
        self.data[0:4] = struct.pack(">I", self.next)
        return at


def table(version, fields, records, mark=0x03):
    """fields: (name, type, length, flags); records: lists of field bytes."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1 + (263 if version >= 0x30 else 0)
    head = struct.pack("<B3BIHH", version, 124, 1, 1, len(records), header_length,
                       record_length)
    head += b"\0" * 17 + bytes([mark]) + b"\0\0"
    offset = 1
    for name, ftype, length, flags in fields:
        head += name.encode().ljust(11, b"\0") + ftype.encode()
        head += struct.pack("<I", offset) + bytes([length, 0, flags]) + b"\0" * 13
        offset += length
    head += b"\x0d"
    head = head.ljust(header_length, b"\0")
    body = b""
    for deleted, values in records:
        body += (b"*" if deleted else b" ") + b"".join(values)
    return head + body + b"\x1a"


def event_fields():
    return [("EVTDATE", "T", 8, 0), ("EVTID", "C", 10, 0), ("EVTTYPE", "I", 4, 0),
            ("EVTCAT", "C", 8, 0), ("EVTDESC", "C", 16, 0), ("EVTSEV", "I", 4, 0),
            ("EVTSUBJ", "C", 8, 0), ("EVTNAME", "C", 8, 0), ("EVTREFID", "C", 8, 0),
            ("EVTADESC", "C", 8, 0), ("EVTAVER", "C", 6, 0), ("EVTBLOB", "M", 4, 0)]


def event_record(memo, n, date=None, blob=None, deleted=False, sev=None, typ=None):
    date = date if date is not None else t_value(2024, 1, 1, 1000 * n)
    block = memo.add(blob) if blob else 0
    return (deleted, [date, ("EVT-%d" % n).encode().ljust(10), struct.pack("<i", typ if typ is not None else n % 3),
                      b"Cat".ljust(8), ("event %d" % n).encode().ljust(16),
                      struct.pack("<i", sev if sev is not None else n % 10), b"subj".ljust(8),
                      b"name".ljust(8), b"ref".ljust(8), b"agent".ljust(8), b"1.0".ljust(6),
                      struct.pack("<I", block)])


def plain_memo(pairs):
    out = b'<?xml version="1.0"?>\r\n<EventData>\r\n'
    for name, value in pairs:
        out += b"<NVP><Name>" + name + b"</Name><Value>" + value + b"</Value></NVP>\r\n"
    return out + b"</EventData>"


def event_tables():
    seeds = {}
    memo = Memo()
    records = [event_record(memo, n, blob=plain_memo([(b"User", b"u%d" % n), (b"Host", b"h")]))
               for n in range(1, 4)]
    seeds["events_three"] = table(0x30, event_fields(), records) + SEP + bytes(memo.data)

    memo = Memo()
    odd = [
        event_record(memo, 1, date=b"\0" * 8),
        event_record(memo, 2, date=t_value(2003, 1, 15, 86399600)),  # carries to the next day
        event_record(memo, 3, date=t_value(9999, 12, 31, 86399000)),  # the last second
        event_record(memo, 4, deleted=True, sev=-32768, typ=70000),
        event_record(memo, 5, date=b"        ", blob=b"<r><NVP><n>a</n></NVP></r>"),
        event_record(memo, 6, date=t_value(1, 1, 1, 0), blob=b"\xe9\x80 caf\xe9"),
    ]
    seeds["events_odd_values"] = table(0x30, event_fields(), odd) + SEP + bytes(memo.data)
    seeds["events_no_memo_file"] = table(0x30, event_fields(), [event_record(Memo(), 1)])

    # Every other field type, null flags and ten-digit memo numbers.
    memo = Memo(block=32)
    at = memo.add(b"general bytes")
    fields = [("D1", "D", 8, 0), ("N1", "N", 6, 0), ("F1", "F", 8, 0), ("L1", "L", 1, 0),
              ("C1", "C", 4, 0x02), ("T1", "T", 8, 0x02), ("_NullFlags", "0", 1, 0x05)]
    rows = [(False, [b"20240229", b"  -123", b"  1.5e3 ", b"T", b"abcd",
                     t_value(2020, 2, 2, 5), b"\0"]),
            (False, [b"20241332", b"999999", b"        ", b"?", b"null", b"\0" * 8, b"\x03"])]
    seeds["all_types_nullable"] = table(0x30, fields, rows) + SEP + bytes(memo.data)

    memo = Memo()
    at = memo.add(b"dbase memo")
    fields = [("NAME", "C", 5, 0), ("NOTE", "M", 10, 0), ("WHEN", "D", 8, 0)]
    rows = [(False, [b"first", b"%10d" % at, b"19991231"]),
            (False, [b"secnd", b" " * 10, b"        "])]
    seeds["dbase_ten_digit_memo"] = table(0x83, fields, rows) + SEP + bytes(memo.data)
    seeds["code_page_1251"] = table(0x30, [("C1", "C", 6, 0)],
                                    [(False, [b"\xcf\xf0\xe8\xe2\xe5\xf2"])], mark=0xC9)
    return seeds


# ---- Memos ----------------------------------------------------------------

def memo_seeds():
    return {
        "plain": plain_memo([(b"User", b"alice"), (b"user", b"again"), (b"Mixed Case", b"&lt;x&gt;")]),
        "plain_no_declaration": b"<EventData><NVP><Name>A</Name><Value> </Value></NVP></EventData>",
        "nested_pairs": b"<r><NVP><n>k</n><v><NVP><n>in</n><v>ner</v></NVP></v></NVP></r>",
        "cdata_comment": b"<r><!-- c --><NVP><n>k</n><v><![CDATA[<x>]]></v></NVP></r>",
        "references": b"<r><NVP><n>&#233;</n><v>&amp;&quot;&apos;&#x20AC;</v></NVP></r>",
        "windows1252": b"<r><NVP><n>caf\xe9</n><v>\x80\x9f</v></NVP></r>",
        "short_pair": b"<r><NVP><n>only</n></NVP><NVP>x<b/>y</NVP></r>",
        "not_xml": b"just text <",
    }


# ---- The other targets ------------------------------------------------------

def template_seeds():
    return {
        "one_marker": b"<td><%=evtID%></td>" + SEP + b"EVT-1",
        "nested": b"a<%=x%>b<%=y%>c" + SEP + b"<%=\n%>\n<%\n=z%>",
        "unclosed": b"<%=open and <BR> &\"quoted\"" + SEP + b"v",
        "lines": b"first\r\nsecond\rthird\n\nlast" + SEP + b"\xe9 not utf-8",
        "identifier": b"SEC-100-2:a/b\\c",
    }


def reg(text, encoding="utf-8", bom=b""):
    return bom + text.encode(encoding)


def machine_seeds():
    base = ("Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\r\n"
            "\"DSN\"=\"events\"\r\n\"LogPath\"=\"/srv/logs/QUOR_LOG.DBF\"\r\n"
            "\"Type\"=dword:00000002\r\n"
            "\"Note\"=hex(2):41,00,42,00,\\\r\n  00,00\r\n")
    write = SEP + b"SOFTWARE\\Quor\\LogViewer\nDSN\nnew events"
    return {
        "utf8_crlf": reg(base) + write,
        "utf16le": reg(base, "utf-16-le", b"\xff\xfe") + write,
        "utf16be_number": reg(base, "utf-16-be", b"\xfe\xff") + SEP + b"SOFTWARE\\Quor\\LogViewer\nType\ndword:7",
        "new_value_lf": reg(base.replace("\r\n", "\n")) + SEP + b"HKLM\\software\\quor\\logviewer\nMaxRead\n500",
        "create_key": reg("REGEDIT4\n\n[SOFTWARE\\Other]\n@=\"x\"\n") + SEP + b"+SOFTWARE\\Quor\\New",
        "not_a_store": b"this is no registry export\n" + write,
    }


def profile_seeds():
    return {
        "options": b"[Options]\nMaxRead=10000\nODBCTimeout = 15\n\n[Layout]\nWidth='80'\n" + SEP + b"Options\nMaxRead\n500",
        "new_section": b"; comment\n[Options]\nMaxRead=1" + SEP + b"Other\nKey\n\"quoted\"",
        "windows1252": b"[Options]\nPath=C:\\caf\xe9\n" + SEP + b"options\npath\n  blanks  ",
        "empty": b"" + SEP + b"S\nK\nV",
    }


def logview_seeds():
    return {
        "list": b"list\n--limit\n10\n--format\njson\n--severity\nhigh,low",
        "export_records": b"export\n--records\n1,3-5,abc\n--out\nx.csv",
        "records_file": b"export\n--records=@records" + SEP + b"1\n2-4\nEVT 7, with comma\n",
        "range": b"range\n2024-01-01\n2024-02-01\n--since\n2024-01-02T10:00",
        "search": b"search\ntext\n--in\n11\n--max-wait\n2.5",
        "show": b"show\n3",
        "tool": b"tool\nID_Log_Clear\n--row\n2\n--yes",
        "bad": b"show\n-1",
    }


def search_seeds():
    seeds = {}
    for choice in range(11):
        for dialect in range(3):
            typed = [b"abc", b"50%_!x", b"2024-01-0", b"w100", "\u00f6\u00df[*?]".encode()][(choice + dialect) % 5]
            seeds["choice%02d_dialect%d" % (choice, dialect)] = bytes([choice, dialect, 0x10, 0x80, 0x40, 0x80]) + typed
    return seeds


def pending():
    """Inputs of faults known and being mended elsewhere: fuzz/pending/."""
    out = {}
    # copyFieldBytes copies a general field's block number, which bytes()
    # reads as the memo it points to.
    memo = Memo(block=32)
    at = memo.add(b"general bytes")
    out[("foxpro_table", "general_field_copied")] = table(
        0x30, [("G1", "G", 4, 0)], [(False, [struct.pack("<I", at)])]) + SEP + bytes(memo.data)
    # A time of day of 23:59:59.5 on the last day: the date pass rounds it
    # into the year 10000, the text reader refuses it.
    out[("foxpro_table", "last_day_rounded_past")] = table(
        0x30, [("T1", "T", 8, 0)], [(False, [t_value(9999, 12, 31, 86399500)])])
    return out


def main():
    for (target, name), data in pending().items():
        folder = os.path.join(HERE, "pending", target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    for name, data in event_tables().items():
        put("foxpro_table", name, data)
        put("local_store", name, data)
    memo = Memo()
    records = [event_record(memo, n) for n in range(1, 9)]
    put("local_store", "positions_jumping",
        table(0x30, event_fields(), records) + SEP + bytes(memo.data) + SEP +
        struct.pack("<10H", 8, 1, 7, 2, 0, 9, 10, 3, 3, 65535))
    for name, data in memo_seeds().items():
        put("memo_pairs", name, data)
    for name, data in template_seeds().items():
        put("template_engine", name, data)
    for name, data in machine_seeds().items():
        put("machine_store", name, data)
    for name, data in profile_seeds().items():
        put("profile", name, data)
    for name, data in logview_seeds().items():
        put("logview_args", name, data)
    for name, data in search_seeds().items():
        put("search_statements", name, data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
