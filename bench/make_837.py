#!/usr/bin/env python3
"""make_837.py SOURCE.edi OUT MB: one interchange with one group of 837P
005010X222A1 transaction sets, about MB megabytes, made from the sets of
SOURCE (an X12 837 interchange): each set's segments copied in turn, ST02
and SE02 numbered (nine digits), the version 005010X222A1 in GS08 and ST03
(00501 in ISA12), SE01 kept, GE01 the count of sets; one segment a line."""
import sys

VERSION = "005010X222A1"


def segments(text):
    terminator = text[105]
    element = text[3]
    parts = [p.strip() for p in text.split(terminator)]
    return element, [p for p in parts if p]


def main():
    source, out, mb = sys.argv[1], sys.argv[2], float(sys.argv[3])
    with open(source, encoding="latin-1") as f:
        element, segs = segments(f.read().lstrip())
    isa = next(s for s in segs if s.startswith("ISA" + element))
    gs = next(s for s in segs if s.startswith("GS" + element))
    sets, current = [], None
    for s in segs:
        tag = s.split(element, 1)[0]
        if tag == "ST":
            current = [s]
        elif current is not None:
            current.append(s)
            if tag == "SE":
                sets.append(current)
                current = None
    if not sets:
        sys.exit("make_837.py: no transaction set in " + source)
    isa_fields = isa.split(element)
    gs_fields = gs.split(element)
    isa_fields[12] = "00501"
    gs_fields[8] = VERSION
    isa = element.join(isa_fields)
    gs = element.join(gs_fields)
    limit = int(mb * 1_000_000)
    written = 0
    count = 0
    with open(out, "w", encoding="latin-1", newline="") as f:
        head = isa + "~\n" + gs + "~\n"
        f.write(head)
        written += len(head)
        while written < limit:
            body = sets[count % len(sets)]
            count += 1
            number = "%09d" % count
            lines = []
            for s in body:
                fields = s.split(element)
                if fields[0] == "ST":
                    fields[2] = number
                    if len(fields) > 3:
                        fields[3] = VERSION
                elif fields[0] == "SE":
                    fields[2] = number
                lines.append(element.join(fields) + "~\n")
            text = "".join(lines)
            f.write(text)
            written += len(text)
        tail = (element.join(["GE", str(count), gs_fields[6]]) + "~\n" +
                element.join(["IEA", "1", isa_fields[13]]) + "~\n")
        f.write(tail)
    print(count)


if __name__ == "__main__":
    main()
