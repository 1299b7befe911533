#!/usr/bin/env python3
"""Reads one JSON text from stdin strictly, apart from the tools' own writer:
Python's json refuses trailing commas and raw control characters in strings;
this also refuses duplicate member names, NaN and Infinity, and text after
the value. Exits 1, naming the fault, when the text is not such JSON."""
import json
import sys


def refuse_duplicates(pairs):
    names = [name for name, _ in pairs]
    for name in names:
        if names.count(name) > 1:
            raise ValueError("duplicate member name " + repr(name))
    return dict(pairs)


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


try:
    json.loads(sys.stdin.buffer.read().decode("utf-8"), object_pairs_hook=refuse_duplicates,
               parse_constant=refuse_constant)
except (ValueError, UnicodeDecodeError) as fault:
    sys.exit("not strict JSON: " + str(fault))
